/*
 * Starts a real server on a thread of the test process, with storage of its own, and signs users
 * in to it. The fixture chooses between a cloud shared by the suite and one owned by the test, and
 * then creates the user once and a token per start. The free functions split a signed address into
 * origin and path, so that it can be fetched from whichever store it points to.
 */
#include "cloud/server/test_cloud.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "cloud/blob/testing/test_swift.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/idp/users.hpp"
#include "cloud/store/testing/test_postgres.hpp"

namespace tessaray::cloud::testkit {

TestCloud::TestCloud(const std::function<void(server::Config&)>& adjust)
    : dir_(std::filesystem::temp_directory_path() / ("tx-cloud-test-" + crypto::uuid_v4())) {
  auto config = server::default_config();
  config.listen_host = "127.0.0.1";
  // The system picks a free port, so clouds that run side by side do not collide.
  config.listen_port = 0;
  config.data_dir = dir_;
  config.worker_threads = 4;
  // Tests never reach the public weather services; a test that wants them names its own.
  config.pvgis_url.clear();
  config.nasa_power_url.clear();
  if (store::testing::cloud_tests_use_postgresql()) {
    auto url = store::testing::fresh_postgresql_database();
    if (!url) throw std::runtime_error(url.error());
    config.database = *url;
  }
  if (blob::testing::cloud_tests_use_s3()) {
    auto bucket = blob::testing::fresh_swift_bucket();
    if (!bucket) throw std::runtime_error(bucket.error());
    config.objects = "s3://" + bucket->settings.bucket;
    config.s3_endpoint = bucket->settings.endpoint;
    config.s3_credentials_file = bucket->credentials_file;
  }
  // Runs after the settings above, so a test can override each of them, and before the App reads
  // them.
  if (adjust) adjust(config);
  app_ = std::make_unique<server::App>(config);
  thread_ = std::thread([this] { app_->run(); });
  // The listening socket exists already; wait only until the accept loop runs, so that stop()
  // in the destructor cannot come before it.
  httplib::Client probe("127.0.0.1", app_->port());
  // Gives up after 500 tries with 10 ms between them, without an error; a test then fails at its
  // own first request.
  for (int i = 0; i < 500 && !probe.Get("/health"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TestCloud::~TestCloud() {
  // The order matters: run() has to return before the App it uses is destroyed, and the directory
  // goes last, when the App no longer uses it. The error_code overload reports a failed removal
  // without throwing from the destructor.
  app_->stop();
  if (thread_.joinable()) thread_.join();
  app_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

httplib::Client TestCloud::client() const {
  httplib::Client c("127.0.0.1", app_->port());
  c.set_read_timeout(60, 0);
  return c;
}

idp::Principal TestCloud::add_user(const std::string& email, const std::string& name,
                                   const std::string& password) {
  auto user = idp::Users(app_->db()).add(email, password, name);
  if (!user) throw std::runtime_error(user.error());
  return *user;
}

std::string TestCloud::token_for(const idp::Principal& who) const {
  return app_->tokens().issue(who, "profile email offline_access", common::unix_now());
}

httplib::Headers TestCloud::bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

void CloudTest::SetUp() {
  if (!shared_) return start();
  cloud = shared_.get();
  sign_in();
}

void CloudTest::start(const std::function<void(server::Config&)>& adjust) {
  stop();
  own_ = std::make_unique<TestCloud>(adjust);
  cloud = own_.get();
  sign_in();
}

void CloudTest::stop() {
  if (!own_) return;
  cloud = nullptr;
  own_.reset();
}

void CloudTest::sign_in() {
  // A user kept from an earlier start is not added again and gets only a new token. The counter
  // keeps addresses distinct in a shared cloud.
  if (user.user_id.empty()) {
    static std::atomic<int> users = 0;
    user = cloud->add_user("user" + std::to_string(++users) + "@example.com");
  }
  auth = TestCloud::bearer(cloud->token_for(user));
}

std::string path_of(const std::string& url) {
  const auto scheme = url.find("://");
  // Searches behind "://" so that its slashes are not taken for the path: with http, from index 7.
  const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

namespace {
httplib::Client client_for(const std::string& url) {
  const auto scheme = url.find("://");
  const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  httplib::Client c(url.substr(0, slash));
  c.set_url_encode(false);  // signed addresses are sent exactly as they were signed
  c.set_read_timeout(60, 0);
  return c;
}
}  // namespace

httplib::Result get_object(const std::string& url) { return client_for(url).Get(path_of(url)); }

httplib::Result put_object(const std::string& url, const std::string& body, const std::string& content_type) {
  return client_for(url).Put(path_of(url), body, content_type.c_str());
}

bool objects_in_folder(server::App& app) { return dynamic_cast<blob::FolderObjectStore*>(&app.objects()); }

}  // namespace tessaray::cloud::testkit
