// The support operations of the API: attachment upload addresses, tickets, replies, closing and
// the count of tickets with a staff reply the user has not read.
#include "cloud/server/module.hpp"
#include "cloud/support/desk.hpp"
#include "cloud/support/ticket_store.hpp"

namespace tessaray::cloud::support {
namespace {

using server::ApiRequest;
using server::Reply;

const std::string ticket_path = R"(/v2/support/tickets/([^/]+))";

class SupportRoutes final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return TicketStore::migrations(); }

  void start(server::Context& ctx, server::Router& router) override {
    desk_ = std::make_unique<Desk>(
        ctx.db, ctx.objects,
        Desk::Lifetimes{ctx.config.upload_url_lifetime, ctx.config.download_url_lifetime});
    // An attachment's bytes never change once they are in: the message that lists it shows
    // what was sent, although its upload address is still valid for a while.
    ctx.objects.write_once(blob::support_location);
    desk_->remove_unattached();
    router.post("/v2/support/attachments/upload-url", [this](const ApiRequest& r) {
      return Reply::ok(desk_->attachment_upload(r.user, r.json_object()));
    });
    router.post("/v2/support/tickets", [this](const ApiRequest& r) {
      return Reply::created(desk_->create_ticket(r.user, r.json_object()));
    });
    router.get("/v2/support/tickets",
               [this](const ApiRequest& r) { return Reply::ok(desk_->list_tickets(r.user)); });
    router.get(ticket_path,
               [this](const ApiRequest& r) { return Reply::ok(desk_->get_ticket(r.user, r.param(1))); });
    router.post(ticket_path + "/messages", [this](const ApiRequest& r) {
      return Reply::created(desk_->reply(r.user, r.param(1), r.json_object()));
    });
    router.post(ticket_path + "/close",
                [this](const ApiRequest& r) { return Reply::ok(desk_->close_ticket(r.user, r.param(1))); });
    router.get("/v2/support/unread-count", [this](const ApiRequest& r) {
      return Reply::ok({{"count", desk_->unread_count(r.user)}});
    });
  }

 private:
  std::unique_ptr<Desk> desk_;
};

const server::RegisterModule registered("support", server::order::later,
                                        [] { return std::make_unique<SupportRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::support
