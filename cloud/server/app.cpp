#include "cloud/server/app.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <charconv>

#include "cloud/blob/s3/s3_store.hpp"
#include "cloud/crypto/secrets.hpp"
#include "cloud/idp/users.hpp"

namespace tessaray::cloud::server {
namespace fs = std::filesystem;

namespace {
// The largest object an upload address is given for (50 MB), plus room for headers; larger
// bodies are refused by the HTTP layer before they are read into memory.
constexpr std::size_t max_body = 52'428'800 + 64 * 1024;
// Bodies of the API and the sign-in forms.
constexpr std::uint64_t max_small_body = 1024 * 1024;
}  // namespace

DataDir::DataDir(fs::path r) : root(std::move(r)) {
  fs::create_directories(root);
  ::chmod(root.c_str(), 0700);
}

std::unique_ptr<store::Database> open_database(const DataDir& dir, const std::string& database) {
  if (!database.empty() && !store::is_postgresql_url(database))
    throw std::runtime_error("--database expects a postgresql:// URL");
  auto db = std::make_unique<store::Database>(database.empty() ? dir.database().string() : database);
  std::vector<store::Migration> steps = idp::Users::migrations();
  for (auto& m : blob::FolderObjectStore::migrations()) steps.push_back(m);
  for (const auto& entry : registered_modules())
    for (auto& m : entry.make()->migrations()) steps.push_back(m);
  store::migrate(*db, steps);
  return db;
}

std::unique_ptr<blob::ObjectStore> open_object_store(const Config& config, const DataDir& dir,
                                                     store::Database& db,
                                                     const std::filesystem::path& folder) {
  if (!config.objects.empty()) {
    if (config.s3_endpoint.empty()) throw std::runtime_error("--objects s3://... needs --s3-endpoint");
    auto settings =
        blob::s3_settings(config.objects, config.s3_endpoint, config.s3_region, config.s3_credentials_file);
    if (!settings) throw std::runtime_error(settings.error());
    return std::make_unique<blob::S3ObjectStore>(std::move(*settings));
  }
  return std::make_unique<blob::FolderObjectStore>(
      db, folder.empty() ? dir.objects() : folder,
      crypto::load_or_create_secret(dir.secrets(), "url-signing.key"),
      blob::FolderObjectStore::Bases{config.projects_storage_base_url, config.support_storage_base_url});
}

App::App(Config config) : config_(std::move(config)), dir_(config_.data_dir) {
  db_ = open_database(dir_, config_.database);

  http::Limits limits;
  limits.keep_alive_timeout = config_.keep_alive_timeout;
  limits.header_timeout = config_.header_timeout;
  limits.body_timeout = config_.body_timeout;
  limits.max_connections = static_cast<std::size_t>(config_.max_connections);
  limits.max_body = max_body;
  limits.handler_threads = config_.worker_threads;
  http_ = std::make_unique<http::Server>(routes_, limits);
  // SO_REUSEADDR alone: a new cloud binds over the connections a stopped one left in TIME_WAIT,
  // but never beside a cloud that still listens there.
  port_ = http_->listen(config_.listen_host, config_.listen_port);
  config_.resolve_addresses(port_);

  objects_ = open_object_store(config_, dir_, *db_);
  tokens_ = std::make_unique<idp::AccessTokens>(
      crypto::load_or_create_secret(dir_.secrets(), "token-signing.key"), config_.public_base_url,
      config_.oauth_client_id, config_.token_lifetime);

  // One line per request. The path never carries the query (signed addresses, OAuth values)
  // and no header is logged, so tokens, passwords and signatures stay out of the log.
  routes_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    spdlog::info("{} {} {} {}", req.remote_addr, req.method, req.path, res.status);
  });
  routes_.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
        } catch (...) {
          spdlog::error("{} {} failed", req.method, req.path);
        }
        write_error(res, internal_error());
      });

  // API and sign-in bodies are small; refuse big ones from their headers, before anything is
  // read. Only the object store takes large bodies, and it streams them to disk.
  routes_.set_header_check([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/blob/") || !req.has_header("Content-Length")) return false;
    const auto text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec == std::errc{} && end == text.data() + text.size() && length <= max_small_body) return false;
    res.set_header("Connection", "close");
    write_error(res, ApiError("VALIDATION_ERROR", 413, "Request body too large"));
    return true;
  });

  routes_.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });

  context_ = std::make_unique<Context>(Context{config_, *db_, *objects_, *tokens_, services_});
  router_ = std::make_unique<Router>(routes_, *tokens_);
  for (const auto& entry : registered_modules()) {
    modules_.push_back(entry.make());
    modules_.back()->start(*context_, *router_);
    spdlog::debug("module {} started", entry.name);
  }
  router_->finish();
}

App::~App() { stop(); }

bool App::run() {
  http_->run();
  return true;
}

void App::stop() {
  if (http_) http_->stop();
}

}  // namespace tessaray::cloud::server
