/*
 * Tests the object store over HTTP against a running test server: signed uploads and downloads,
 * the requests it must refuse, and the rule for keys. The server and its stored objects are shared
 * by the fixture's tests, so each test keeps to its own key prefix, from kmz/u1 to kmz/u5. Most
 * requests go through an ordinary client. The raw socket helper sends those whose body is missing
 * or cut short.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud/blob/object_store.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using testkit::path_of;
using testkit::TestCloud;

namespace {

constexpr const char* kmz_type = "application/vnd.google-earth.kmz";

// Sends raw bytes and returns the status of the answer. `finish_writing` closes our sending
// side (an upload cut short); otherwise the rest of an announced body is never sent.
int raw_status(int port, const std::string& request, bool finish_writing) {
  // Answers −1 when no connection is made and 0 when the server closes or times out without a full
  // status.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval guard{30, 0};  // only so that a broken server cannot hang the suite
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Closes only the sending direction, so the server sees the end of the data while its answer can
  // still be read.
  if (finish_writing) ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[4096];
  // TCP may deliver the status line in pieces, so reading goes on until its line end, a closed
  // connection, an error or the 30-second limit.
  while (answer.find("\r\n") == std::string::npos) {
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // "HTTP/1.1 412" is 12 characters long, with the three status digits starting at index 9.
  if (answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

}  // namespace

class ObjectStoreHttp : public ::testing::Test {
 protected:
  // Created once for the whole suite and released after its last test, so the server is not
  // started again for each one.
  static inline std::unique_ptr<TestCloud> env;
  static void SetUpTestSuite() { env = std::make_unique<TestCloud>(); }
  static void TearDownTestSuite() { env.reset(); }

  blob::ObjectStore& objects() { return env->app().objects(); }
  // The key, type, length and digest are fixed when the URL is signed, while the body is sent
  // separately. A test can therefore sign for one upload and send another. A negative lifetime
  // gives a URL that has already expired.
  std::string upload_url(const std::string& key, std::int64_t length, const std::string& body_for_digest,
                         std::chrono::seconds lifetime = std::chrono::seconds(900)) {
    return path_of(objects()
                       .sign_upload("projects-local", key, kmz_type, length,
                                    crypto::sha256_hex(body_for_digest), lifetime)
                       .url);
  }
};

TEST_F(ObjectStoreHttp, SignedUploadThenSignedDownloadGivesTheBytesBack) {
  const std::string body(70'000, 'k');
  auto c = env->client();
  const auto put = c.Put(upload_url("kmz/u1/site.kmz", body.size(), body), body, kmz_type);
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);

  const auto info = objects().stat("projects-local", "kmz/u1/site.kmz");
  ASSERT_TRUE(info);
  // The stored digest is compared with one computed here from the body, not just with the value
  // that was signed.
  EXPECT_EQ(info->sha256, crypto::sha256_hex(body));
  const auto get = c.Get(
      path_of(objects().sign_download("projects-local", "kmz/u1/site.kmz", std::chrono::seconds(900)).url));
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, body);
  EXPECT_EQ(get->get_header_value("Content-Type"), kmz_type);
  // The two locations are separate: the same key elsewhere does not exist.
  const auto other = c.Get(
      path_of(objects().sign_download("support-local", "kmz/u1/site.kmz", std::chrono::seconds(900)).url));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST_F(ObjectStoreHttp, RefusedUploadsLeaveNothingBehind) {
  const std::string body = "PK-fake-kmz-bytes";
  const auto good = upload_url("kmz/u2/a.kmz", body.size(), body);
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    // Changes the first match only. If the text is not found, replace throws, so a renamed URL
    // parameter fails the test instead of leaving the case unaltered.
    return s.replace(s.find(from), from.size(), to);
  };
  // "X-Tx-Expires=" is 13 characters long, and the next ten are the digits of the expiry time,
  // which a case below raises by 3,600.
  const auto expires = good.substr(good.find("X-Tx-Expires=") + 13, 10);
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    std::string content_type;
    int status;
  };
  // The statuses show which check refuses: 403 for a URL that is expired, altered or unsigned, 412
  // for a length or type other than the signed one, and 400 for bytes of the right length with
  // another digest. In "other length" the URL and the body both move from 17 to 18 and agree with
  // each other, so only the signature gives the change away.
  const std::vector<Case> cases{
      {"expired", upload_url("kmz/u2/a.kmz", body.size(), body, std::chrono::seconds(-5)), body, kmz_type,
       403},
      {"other key", replace(good, "a.kmz", "b.kmz"), body, kmz_type, 403},
      {"later expiry", replace(good, expires, std::to_string(std::stoll(expires) + 3600)), body, kmz_type,
       403},
      {"other length", replace(good, "X-Tx-Content-Length=17", "X-Tx-Content-Length=18"), body + "!",
       kmz_type, 403},
      {"signature twice", good + "&X-Tx-Signature=AAAA", body, kmz_type, 403},
      {"longer body", good, body + "!", kmz_type, 412},
      {"shorter body", good, body.substr(1), kmz_type, 412},
      {"other type", good, body, "application/zip", 412},
      {"other bytes", good, std::string(body.size(), 'x'), kmz_type, 400},
      {"path outside the store", "/blob/projects-local/../secrets/url-signing.key", body, kmz_type, 403},
  };
  auto c = env->client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = c.Put(k.path, k.body, k.content_type);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
  }
  EXPECT_FALSE(objects().stat("projects-local", "kmz/u2/a.kmz"));
  // The "other key" case aims at b.kmz, so that key must be empty too.
  EXPECT_FALSE(objects().stat("projects-local", "kmz/u2/b.kmz"));
}

TEST_F(ObjectStoreHttp, DownloadsNeedAFreshGetSignature) {
  // The object really exists, so the 403 answers below cannot come from a missing file.
  objects().put_bytes("projects-local", "kmz/u3/x.kmz", kmz_type, "abc");
  auto c = env->client();
  const auto expired =
      objects().sign_download("projects-local", "kmz/u3/x.kmz", std::chrono::seconds(-1)).url;
  // An upload grant for the same key must not open a download, although it is signed and has not
  // expired.
  const auto put_grant =
      objects().sign_upload("projects-local", "kmz/u3/x.kmz", kmz_type, 3, {}, std::chrono::seconds(60)).url;
  const auto missing =
      objects().sign_download("projects-local", "kmz/u3/none.kmz", std::chrono::seconds(60)).url;
  EXPECT_EQ(c.Get(path_of(expired))->status, 403);
  EXPECT_EQ(c.Get(path_of(put_grant))->status, 403);
  EXPECT_EQ(c.Get("/blob/projects-local/kmz/u3/x.kmz")->status, 403);
  // Only a valid signature gets to learn that the object is missing. The unsigned request above
  // gets 403 even though its object exists.
  EXPECT_EQ(c.Get(path_of(missing))->status, 404);
}

TEST_F(ObjectStoreHttp, AnOversizedUploadIsRefusedBeforeItsBodyIsRead) {
  const std::string body(1000, 'z');
  const auto path = upload_url("kmz/u4/big.kmz", body.size(), body);
  // 60 MB announced, none of it sent: the answer must come without the body.
  const auto request = "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + kmz_type +
                       "\r\nContent-Length: 62914560\r\n\r\n";
  // The URL was signed for 1,000 bytes, while the header announces 62,914,560, which is 60 · 1,024
  // · 1,024. The connection stays open for writing, so a server that waited for the body would run
  // into the helper's time limit and give 0.
  EXPECT_EQ(raw_status(env->app().port(), request, false), 412);
  EXPECT_FALSE(objects().stat("projects-local", "kmz/u4/big.kmz"));
}

TEST_F(ObjectStoreHttp, AnUploadCutShortIsNotStored) {
  const std::string body(1000, 'q');
  const auto path = upload_url("kmz/u5/cut.kmz", body.size(), body);
  const auto request = "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + kmz_type +
                       "\r\nContent-Length: 1000\r\n\r\n" + body.substr(0, 400);
  // Sends 400 of the 1,000 announced bytes and then ends the sending side. The status is not
  // checked, because what counts is that no partial object is stored.
  raw_status(env->app().port(), request, true);
  EXPECT_FALSE(objects().stat("projects-local", "kmz/u5/cut.kmz"));
  // The server is still well.
  EXPECT_EQ(env->client().Get("/health")->status, 200);
}

TEST(ObjectKeys, OnlyPlainSegmentsAreKeys) {
  for (const char* good : {"kmz/u/site.kmz", "a", "a-b_c.d/e"}) EXPECT_TRUE(blob::is_valid_key(good)) << good;
  // Dots are fine inside a segment, as in "c.d", but not at its start, which rules out ".." along
  // with hidden names. Empty segments, blanks, backslashes, percent signs and letters outside
  // ASCII are refused too.
  for (const char* bad : {"", "/a", "a/", "a//b", "../a", "a/../b", "a/.hidden", "a b", "a\\b", "a%2Fb", "ä"})
    EXPECT_FALSE(blob::is_valid_key(bad)) << bad;
  // Length is limited as well: 513 characters are too many even when each one is allowed.
  EXPECT_FALSE(blob::is_valid_key(std::string(513, 'a')));
}
