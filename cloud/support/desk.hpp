#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/blob/object_store.hpp"
#include "cloud/idp/access_tokens.hpp"
#include "cloud/support/ticket_store.hpp"

namespace tessaray::cloud::support {

// The support desk: the user's operations of the API (answers as the API sends them, refusals
// as server::ApiError) and the staff's replies, which the command line makes.
class Desk {
 public:
  struct Lifetimes {
    std::chrono::seconds upload{15 * 60};
    std::chrono::seconds download{15 * 60};
    // An attachment no message took is removed after this long.
    std::chrono::seconds unattached{24 * 60 * 60};
  };

  Desk(store::Database& db, blob::ObjectStore& objects, Lifetimes lifetimes);

  nlohmann::json attachment_upload(const idp::Principal& user, const nlohmann::json& body);
  // Removes the attachments (rows and bytes) that no message took within their lifetime.
  void remove_unattached();
  nlohmann::json create_ticket(const idp::Principal& user, const nlohmann::json& body);
  nlohmann::json list_tickets(const idp::Principal& user);
  nlohmann::json get_ticket(const idp::Principal& user, const std::string& ticket_id);
  nlohmann::json reply(const idp::Principal& user, const std::string& ticket_id, const nlohmann::json& body);
  nlohmann::json close_ticket(const idp::Principal& user, const std::string& ticket_id);
  std::int64_t unread_count(const idp::Principal& user);

  // The staff side.
  struct StaffReply {
    std::string ticket_id;
    std::string body;
    std::string author_name = "Tessaray Support";
    std::vector<std::filesystem::path> files;
    bool resolve = false;
  };
  // Posts the reply with its files and answers the ticket's new status, or says why not.
  std::expected<std::string, std::string> staff_reply(const StaffReply& reply);
  std::vector<TicketRow> open_tickets() { return tickets_.open_tickets(); }

 private:
  nlohmann::json ticket_json(const TicketRow& ticket);
  std::optional<std::string> arrived(const AttachmentRow& attachment);

  store::Database& db_;
  blob::ObjectStore& objects_;
  Lifetimes lifetimes_;
  TicketStore tickets_;
};

// A media type for a file the staff attach, from its extension.
std::string content_type_for(const std::filesystem::path& file);

}  // namespace tessaray::cloud::support
