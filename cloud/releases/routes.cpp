// The release host of the desktop program's updater, without sign-in:
//   GET /releases/latest.json                         the newest release's manifest (204 when none)
//   GET /releases/download/{version}/{target}/{file}  a published package
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cloud/releases/release_store.hpp"
#include "cloud/server/module.hpp"

namespace tessaray::cloud::releases {
namespace {

// The handlers capture this and use store_ and base_url_, which start() fills before it registers
// them; the module therefore has to live as long as the router can call them.
class ReleaseRoutes final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return ReleaseStore::migrations(); }

  void start(server::Context& ctx, server::Router& router) override {
    store_ = std::make_unique<ReleaseStore>(ctx.db, ctx.config.data_dir / "releases");
    base_url_ = ctx.config.public_base_url;
    router.http().Get("/releases/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      // A release can be published by another process at any moment, and a cached manifest would
      // hide it from the updater.
      res.set_header("Cache-Control", "no-store");
      auto newest = store_->newest();
      if (newest.empty()) {
        res.status = 204;
        return;
      }
      nlohmann::json platforms = nlohmann::json::object();
      for (const auto& r : newest)
        platforms[r.target] = {{"url", download_url(r)}, {"signature", r.signature}};
      // Version, notes and date are taken from the first target's row; if another target was
      // published with different notes, those do not show in the manifest.
      const Release& first = newest.front();
      nlohmann::json manifest = {{"version", first.version},
                                 {"notes", first.notes},
                                 {"pub_date", first.pub_date},
                                 {"platforms", platforms}};
      res.set_content(manifest.dump(), "application/json");
    });
    router.http().Get(R"(/releases/download/([^/]+)/([^/]+)/([^/]+))",
                      [this](const server::http::Request& req, httplib::Response& res) {
                        auto release = store_->find(req.captures[1], req.captures[2]);
                        // The file name in the address must equal the stored one. The path to open
                        // is then made from the database row, not from the text of the request.
                        if (!release || release->file_name != req.captures[3]) {
                          res.status = 404;
                          res.set_content("no such release package\n", "text/plain");
                          return;
                        }
                        serve_file(store_->package_file(*release), release->size, res);
                      });
  }

 private:
  // Has to keep the shape of the download route's pattern: version, target and file name, each one
  // segment without a slash.
  std::string download_url(const Release& r) const {
    return base_url_ + "/releases/download/" + r.version + "/" + r.target + "/" + r.file_name;
  }

  // Streams the file in pieces rather than reading it whole into memory.
  static void serve_file(const std::filesystem::path& file, std::int64_t size, httplib::Response& res) {
    // Shared because the content provider runs after this function has returned; the stream closes
    // when the last copy of the provider is destroyed.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*in) {
      spdlog::error("release package missing: {}", file.string());
      res.status = 404;
      return;
    }
    res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // Each call sends at most 64 KiB and httplib calls again from the
                               // new offset until size bytes are out: 100000 bytes go as 65536 and
                               // then 34464.
                               std::vector<char> buffer(std::min<std::size_t>(length, 1 << 16));
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                               // Nothing could be read although bytes are still owed, as when the
                               // file is shorter than its recorded size; false ends the transfer,
                               // since the promised length cannot be met.
                               if (in->gcount() <= 0) return false;
                               return sink.write(buffer.data(), static_cast<std::size_t>(in->gcount()));
                             });
  }

  std::unique_ptr<ReleaseStore> store_;
  std::string base_url_;
};

const server::RegisterModule registered("releases", server::order::later,
                                        [] { return std::make_unique<ReleaseRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::releases
