// GET /r/{runId}: the public page of a finished run. The run id is the capability: the page is
// served without sign-in for a DONE run of a live project, and any other id (unknown, deleted,
// unfinished) gets the same 404. Nothing here lists runs.
#include <spdlog/spdlog.h>

#include "cloud/energy/run_energy.hpp"
#include "cloud/exports/formats.hpp"
#include "cloud/exports/run_exports.hpp"
#include "cloud/runs/join.hpp"
#include "cloud/runs/run_store.hpp"
#include "cloud/server/module.hpp"
#include "cloud/share/share_page.hpp"

namespace tessaray::cloud::share {
namespace {

using namespace exports;  // the export kinds and the stored figures of a run

void set_page_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  // The address holds the capability: keep it out of Referer headers and search engines.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Robots-Tag", "noindex, nofollow");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; img-src http: https:; style-src 'unsafe-inline'; base-uri 'none'; "
                 "form-action 'none'; frame-ancestors 'none'");
}

class ShareRoutes final : public server::Module {
 public:
  void start(server::Context& ctx, server::Router& router) override {
    ctx_ = &ctx;
    runs_ = std::make_unique<runs::RunStore>(ctx.db);
    router.http().Get(R"(/r/([^/]+))", [this](const server::http::Request& req, httplib::Response& res) {
      set_page_headers(res);
      try {
        if (auto page = find(req.captures[1])) {
          res.status = 200;
          res.set_content(share_page_html(*page), "text/html; charset=utf-8");
          return;
        }
      } catch (const std::exception& e) {
        spdlog::error("share page: {}", e.what());
      }
      res.status = 404;
      res.set_content(share_not_found_html(), "text/html; charset=utf-8");
    });
  }

 private:
  std::optional<SharedRunPage> find(const std::string& run_id) {
    auto shared = runs_->find_shared(run_id);
    if (!shared) return std::nullopt;
    const runs::RunRow& run = shared->run;
    const auto lifetime = ctx_->config.download_url_lifetime;
    auto sign = [&](const std::optional<std::string>& key) -> std::optional<std::string> {
      if (!key) return std::nullopt;
      return ctx_->objects.sign_download(blob::projects_location, *key, lifetime).url;
    };
    SharedRunPage page{shared->project_name,
                       run.name,
                       run.number,
                       run.all_slices_completed_at.value_or(""),
                       sign(stored_key(run.exports, plan_kind)),
                       std::nullopt,
                       {}};
    if (const auto key = stored_key(run.exports, summary_kind))
      if (const auto text = ctx_->objects.read_all(blob::projects_location, *key)) {
        const auto figures = nlohmann::json::parse(*text, nullptr, false);
        if (figures.is_object()) page.summary = PlantSummary::from_json(figures);
      }
    if (const auto text = ctx_->objects.read_all(
            blob::projects_location, runs::run_prefix(run.user_id, run.id) + energy::energy_result_name))
      page.loss_chain = loss_steps(nlohmann::json::parse(*text, nullptr, false));
    // The page offers the drawings and the bill of quantities (not the energy CSV).
    auto offered = exports_blob_urls(run.exports, sign);
    for (auto& e : quantity_exports_blob_urls(run.exports, sign)) offered.push_back(std::move(e));
    for (const auto& e : offered) {
      const auto format = format_of(e["kind"].get<std::string>());
      if (!format) continue;
      page.downloads.push_back({std::string(format->label), std::string(format->description),
                                e["url"].get<std::string>(), e["sizeBytes"].get<std::int64_t>()});
    }
    return page;
  }

  server::Context* ctx_ = nullptr;
  std::unique_ptr<runs::RunStore> runs_;
};

const server::RegisterModule registered("share", server::order::later,
                                        [] { return std::make_unique<ShareRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::share
