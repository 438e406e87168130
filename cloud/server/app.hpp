#pragma once
#include <memory>

#include "cloud/server/http/server.hpp"
#include "cloud/server/module.hpp"

namespace tessaray::cloud::server {

// The data directory: the database, the secrets and the object files.
struct DataDir {
  explicit DataDir(std::filesystem::path root);
  std::filesystem::path root;
  std::filesystem::path database() const { return root / "cloud.sqlite"; }
  std::filesystem::path secrets() const { return root / "secrets"; }
  std::filesystem::path objects() const { return root / "objects"; }
};

// Opens the database (the PostgreSQL URL `database`, else the data directory's SQLite file) and
// brings its schema up to date (core tables and those of every linked module).
std::unique_ptr<store::Database> open_database(const DataDir& dir, const std::string& database = {});

// The object store the configuration names: the S3 bucket of `objects`, else the folder
// `folder` (the data directory's own when empty) whose addresses are signed with the data
// directory's key and served at the bases the configuration gives.
std::unique_ptr<blob::ObjectStore> open_object_store(const Config& config, const DataDir& dir,
                                                     store::Database& db,
                                                     const std::filesystem::path& folder = {});

// The whole server: binds its address at construction (so the real port is known), then
// serves in run() until stop().
class App {
 public:
  explicit App(Config config);
  ~App();

  int port() const { return port_; }
  const Config& config() const { return config_; }
  std::string base_url() const { return config_.public_base_url; }

  // Serves until stop() is called; false when the server could not run.
  bool run();
  void stop();

  store::Database& db() { return *db_; }
  const idp::AccessTokens& tokens() const { return *tokens_; }
  blob::ObjectStore& objects() { return *objects_; }
  Services& services() { return services_; }

 private:
  Config config_;
  DataDir dir_;
  http::Routes routes_;
  std::unique_ptr<http::Server> http_;
  int port_ = 0;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<blob::ObjectStore> objects_;
  std::unique_ptr<idp::AccessTokens> tokens_;
  Services services_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<Router> router_;
  std::vector<std::unique_ptr<Module>> modules_;
};

}  // namespace tessaray::cloud::server
