#pragma once
#include "cloud/server/app.hpp"

#include <httplib.h>

#include <functional>
#include <thread>

namespace tessaray::cloud::testkit {

// A complete cloud (every linked module) serving on 127.0.0.1 on a free port, with its own
// temporary data directory that is removed afterwards.
class TestCloud {
 public:
  explicit TestCloud(const std::function<void(server::Config&)>& adjust = {});
  ~TestCloud();

  server::App& app() { return *app_; }
  std::string base_url() const { return app_->base_url(); }
  const std::filesystem::path& data_dir() const { return dir_; }
  httplib::Client client() const;

  idp::Principal add_user(const std::string& email, const std::string& name = "Test User",
                          const std::string& password = "correct horse battery");
  // An access token for the user, signed as the sign-in would sign it.
  std::string token_for(const idp::Principal& who) const;
  static httplib::Headers bearer(const std::string& token);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<server::App> app_;
  std::thread thread_;
};

// The part of an address after its origin ("/blob/...?..."), for a client of that origin.
std::string path_of(const std::string& url);

}  // namespace tessaray::cloud::testkit
