#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "cloud/server/app.hpp"

namespace tessaray::cloud::testkit {

// A complete cloud (every linked module) serving on 127.0.0.1 on a free port, with its own
// temporary data directory that is removed afterwards. With TESSARAY_TEST_CLOUD_DATABASE=postgresql
// its tables are in a new database on the tests' PostgreSQL server instead.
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

// The set-up of the API tests: a cloud, and a user signed in to it (`user`, and `auth`: the
// bearer headers of an access token for them). Each test has a new user, and a cloud of its own
// unless its suite shares one (share_cloud). A test may stop its cloud and start another one
// (`stop`, `start`); the user stays the same principal, with a new token.
class CloudTest : public ::testing::Test {
 protected:
  // One cloud for every test of the suite: call from the suite's SetUpTestSuite.
  static void share_cloud() { shared_ = std::make_unique<TestCloud>(); }
  static void TearDownTestSuite() { shared_.reset(); }

  void SetUp() override;
  void TearDown() override { stop(); }

  // Starts a cloud of the test's own with `adjust` applied to its configuration, in place of the
  // one it had.
  void start(const std::function<void(server::Config&)>& adjust = {});
  // Stops the test's own cloud, if it has one.
  void stop();

  TestCloud* cloud = nullptr;
  idp::Principal user;
  httplib::Headers auth;

 private:
  void sign_in();

  static inline std::unique_ptr<TestCloud> shared_;
  std::unique_ptr<TestCloud> own_;
};

// The part of an address after its origin ("/blob/...?..."), for a client of that origin.
std::string path_of(const std::string& url);

// A GET or a PUT of a signed object address as a client sends it, to wherever the address
// points (this cloud's folder store, or an S3 store).
httplib::Result get_object(const std::string& url);
httplib::Result put_object(const std::string& url, const std::string& body, const std::string& content_type);
// True when the cloud keeps its objects in a folder (and so in the blobs table).
bool objects_in_folder(server::App& app);

// The record rules a client checks every answer against.
inline bool is_utc(const nlohmann::json& v) {
  static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?Z)");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}
inline bool is_url(const nlohmann::json& v) {
  static const std::regex form(R"(https?://[^/\s?#]+(/[^\s]*)?)");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}
inline bool is_id(const nlohmann::json& v) { return v.is_string() && !v.get<std::string>().empty(); }

}  // namespace tessaray::cloud::testkit
