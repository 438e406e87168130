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
// No route takes a larger body: the largest is the weather upload (a 64 MiB CSV in a form).
// Each route's own limit is smaller (see http::Routes).
constexpr std::size_t max_body = (64u << 20) + 256 * 1024;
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
    auto settings = blob::s3_settings(config.objects, config.s3_endpoint, config.s3_region,
                                      config.s3_credentials_file, config.s3_environment_credentials);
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

  // The API answers strangers from their headers: a body sent without a valid token is never
  // read, so only signed-in users can make the server hold a body of any size.
  routes_.set_header_check([this](const http::Request& req, httplib::Response& res) {
    if (!req.path.starts_with("/v2/")) return false;
    try {
      authenticate(req, *tokens_);
      return false;
    } catch (const ApiError& e) {
      write_error(res, e);
      return true;
    }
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
