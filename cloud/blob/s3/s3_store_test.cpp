// The S3 object store against a real S3 server (OpenStack Swift with its S3 API, started by
// scripts/test-swift): objects through the store, and the store's own pre-signed addresses,
// which refuse a changed method, key, length or content type, and expire.
#include "cloud/blob/s3/s3_store.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "cloud/blob/testing/test_swift.hpp"
#include "cloud/crypto/hashing.hpp"

using namespace tessaray::cloud;
using namespace tessaray::cloud::blob;

namespace {

class S3Store : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bucket = blob::testing::fresh_swift_bucket();
    if (!bucket) GTEST_SKIP() << bucket.error();
    store = std::make_unique<S3ObjectStore>(bucket->settings);
  }

  // Sends a request to a signed address as a client would: the address as it is, nothing else
  // but the given type.
  httplib::Result send(const std::string& method, const std::string& url, const std::string& body = {},
                       const std::string& type = {}) {
    const auto slash = url.find('/', url.find("://") + 3);
    httplib::Client c(url.substr(0, slash));
    c.set_url_encode(false);
    c.set_read_timeout(30, 0);
    const auto target = url.substr(slash);
    if (method == "GET") return c.Get(target);
    if (method == "DELETE") return c.Delete(target);
    return c.Put(target, body, type.empty() ? "application/octet-stream" : type.c_str());
  }

  std::unique_ptr<S3ObjectStore> store;
};

const std::string kmz_type = "application/vnd.google-earth.kmz";

}  // namespace

TEST_F(S3Store, ObjectsGoInAndComeBackOut) {
  EXPECT_FALSE(store->stat(projects_location, "a/b.txt"));
  EXPECT_FALSE(store->read_all(projects_location, "a/b.txt"));
  const auto put = store->put_bytes(projects_location, "a/b.txt", "text/plain", "hello");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->sha256, crypto::sha256_hex("hello"));
  EXPECT_EQ(store->read_all(projects_location, "a/b.txt"), "hello");
  const auto info = store->stat(projects_location, "a/b.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(info->sha256, crypto::sha256_hex("hello"));
  EXPECT_EQ(info->content_type, "text/plain");
  // The two locations are apart; a reference names its object and nothing else.
  EXPECT_FALSE(store->stat(support_location, "a/b.txt"));
  const auto ref = store->reference(projects_location, "a/b.txt");
  EXPECT_EQ(store->parse_reference(ref), std::pair(std::string(projects_location), std::string("a/b.txt")));
  EXPECT_FALSE(store->parse_reference(ref + "/../x"));
  EXPECT_TRUE(store->remove(projects_location, "a/b.txt"));
  EXPECT_FALSE(store->stat(projects_location, "a/b.txt"));
}

TEST_F(S3Store, AnUploadAddressTakesExactlyWhatItWasSignedFor) {
  const std::string body = "PK\x03\x04 a kmz";
  const auto up =
      store->sign_upload(projects_location, "kmz/site.kmz", kmz_type, static_cast<std::int64_t>(body.size()),
                         std::nullopt, std::chrono::seconds(60));
  ASSERT_TRUE(up.url.starts_with(store->settings().endpoint + "/")) << up.url;
  EXPECT_NE(up.url.find("X-Amz-Signature="), std::string::npos);

  struct Refused {
    std::string what, method, url, body, type;
  };
  auto other_key = up.url;
  other_key.replace(other_key.find("site.kmz"), 8, "evil.kmz");
  const std::vector<Refused> refused{
      {"another content type", "PUT", up.url, body, "text/html"},
      {"a shorter body", "PUT", up.url, body.substr(1), kmz_type},
      {"a longer body", "PUT", up.url, body + "!", kmz_type},
      {"another key", "PUT", other_key, body, kmz_type},
      {"another method", "DELETE", up.url, "", ""},
  };
  for (const auto& r : refused) {
    const auto res = send(r.method, r.url, r.body, r.type);
    ASSERT_TRUE(res) << r.what;
    EXPECT_EQ(res->status, 403) << r.what << ": " << res->body;
  }
  EXPECT_FALSE(store->stat(projects_location, "kmz/site.kmz"));
  EXPECT_FALSE(store->stat(projects_location, "kmz/evil.kmz"));

  const auto ok = send("PUT", up.url, body, kmz_type);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  // A client's upload carries no digest of ours: the store learns it from the bytes.
  const auto info = store->stat(projects_location, "kmz/site.kmz");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sha256, crypto::sha256_hex(body));
  EXPECT_EQ(info->size, static_cast<std::int64_t>(body.size()));
}

TEST_F(S3Store, ADownloadAddressReadsOnlyItsObjectAndExpires) {
  ASSERT_TRUE(store->put_bytes(support_location, "t/notes.txt", "text/plain", "notes"));
  ASSERT_TRUE(store->put_bytes(support_location, "t/other.txt", "text/plain", "other"));
  const auto down = store->sign_download(support_location, "t/notes.txt", std::chrono::seconds(60));
  const auto got = send("GET", down.url);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "notes");
  // Support files are saved, never shown.
  EXPECT_EQ(got->get_header_value("Content-Disposition"), "attachment");

  auto other = down.url;
  other.replace(other.find("notes.txt"), 9, "other.txt");
  EXPECT_EQ(send("GET", other)->status, 403);
  EXPECT_EQ(send("PUT", down.url, "overwritten", "text/plain")->status, 403);
  EXPECT_EQ(store->read_all(support_location, "t/notes.txt"), "notes");

  const auto brief = store->sign_download(support_location, "t/notes.txt", std::chrono::seconds(1));
  const auto upload = store->sign_upload(support_location, "t/late.txt", "text/plain", 4, std::nullopt,
                                         std::chrono::seconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(send("GET", brief.url)->status, 403);
  EXPECT_EQ(send("PUT", upload.url, "late", "text/plain")->status, 403);
  EXPECT_FALSE(store->stat(support_location, "t/late.txt"));
}

TEST_F(S3Store, ASealedObjectNoLongerChangesThroughItsUploadAddress) {
  const auto up = store->sign_upload(support_location, "attachments/a1", "text/plain", 5, std::nullopt,
                                     std::chrono::seconds(60));
  EXPECT_FALSE(store->seal(support_location, "attachments/a1")) << "nothing to seal before the upload";
  ASSERT_EQ(send("PUT", up.url, "first", "text/plain")->status, 200);

  const auto sealed = store->seal(support_location, "attachments/a1");
  ASSERT_TRUE(sealed);
  EXPECT_NE(*sealed, "attachments/a1");
  EXPECT_EQ(store->seal(support_location, *sealed), sealed) << "sealing twice changes nothing";
  // The address still takes a PUT, but the sealed bytes stay as they were.
  ASSERT_EQ(send("PUT", up.url, "later", "text/plain")->status, 200);
  EXPECT_EQ(store->read_all(support_location, *sealed), "first");
  EXPECT_EQ(store->stat(support_location, *sealed)->content_type, "text/plain");

  // Removing the object removes its sealed copy too.
  EXPECT_TRUE(store->remove(support_location, "attachments/a1"));
  EXPECT_FALSE(store->stat(support_location, *sealed));
}
