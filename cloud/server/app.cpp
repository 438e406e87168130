#include "cloud/server/app.hpp"

#include "cloud/crypto/secrets.hpp"
#include "cloud/idp/users.hpp"

#include <spdlog/spdlog.h>
#include <charconv>
#include <sys/stat.h>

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

std::unique_ptr<store::Database> open_database(const DataDir& dir) {
  auto db = std::make_unique<store::Database>(dir.database());
  std::vector<store::Migration> steps = idp::Users::migrations();
  for (auto& m : blob::ObjectStore::migrations()) steps.push_back(m);
  for (const auto& entry : registered_modules())
    for (auto& m : entry.make()->migrations()) steps.push_back(m);
  store::migrate(*db, steps);
  return db;
}

App::App(Config config) : config_(std::move(config)), dir_(config_.data_dir) {
  db_ = open_database(dir_);

  // SO_REUSEADDR alone: a new cloud binds over the connections a stopped one left in TIME_WAIT,
  // but never beside a cloud that still listens there (httplib's default, SO_REUSEPORT, lets two
  // processes share the address and split its requests between them).
  http_.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (config_.listen_port == 0) {
    port_ = http_.bind_to_any_port(config_.listen_host);
  } else if (http_.bind_to_port(config_.listen_host, config_.listen_port)) {
    port_ = config_.listen_port;
  }
  if (port_ <= 0)
    throw std::runtime_error("could not listen on " + config_.listen_host + ":" + std::to_string(config_.listen_port));
  config_.resolve_addresses(port_);

  objects_ = std::make_unique<blob::ObjectStore>(
      *db_, dir_.objects(), crypto::load_or_create_secret(dir_.secrets(), "url-signing.key"),
      blob::ObjectStore::Bases{config_.projects_storage_base_url, config_.support_storage_base_url});
  tokens_ = std::make_unique<idp::AccessTokens>(crypto::load_or_create_secret(dir_.secrets(), "token-signing.key"),
                                                config_.public_base_url, config_.oauth_client_id,
                                                config_.token_lifetime);

  http_.set_payload_max_length(max_body);
  http_.new_task_queue = [n = config_.worker_threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
  // One line per request. The path never carries the query (signed addresses, OAuth values)
  // and no header is logged, so tokens, passwords and signatures stay out of the log.
  http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    spdlog::info("{} {} {} {}", req.remote_addr, req.method, req.path, res.status);
  });
  http_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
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
  http_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with("/blob/") || !req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    const auto text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec == std::errc{} && end == text.data() + text.size() && length <= max_small_body)
      return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Connection", "close");
    write_error(res, ApiError("VALIDATION_ERROR", 413, "Request body too large"));
    return httplib::Server::HandlerResponse::Handled;
  });

  http_.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });

  context_ = std::make_unique<Context>(Context{config_, *db_, *objects_, *tokens_, services_});
  router_ = std::make_unique<Router>(http_, *tokens_);
  for (const auto& entry : registered_modules()) {
    modules_.push_back(entry.make());
    modules_.back()->start(*context_, *router_);
    spdlog::debug("module {} started", entry.name);
  }
  router_->finish();
}

App::~App() { stop(); }

bool App::run() { return http_.listen_after_bind(); }

void App::stop() {
  if (http_.is_running()) http_.stop();
}

}  // namespace tessaray::cloud::server
