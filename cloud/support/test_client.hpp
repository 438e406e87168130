// A user of the support API in tests: the requests with their envelopes, and attachment uploads.
#pragma once
#include <gtest/gtest.h>

#include "cloud/crypto/hashing.hpp"
#include "cloud/server/test_cloud.hpp"

namespace tessaray::cloud::support::testing {

using nlohmann::json;

// A status of 0 means that no response came back at all, so it can't be mistaken for an HTTP
// status.
struct Answer {
  int status = 0;
  json body;
};

// A failed transfer becomes status 0 with a null body instead of a dereferenced empty result.
// Parsing runs with exceptions off: a body that isn't JSON gives a discarded value, and the status
// still reaches the caller.
inline Answer answer_of(const httplib::Result& r) {
  if (!r) return {0, nullptr};
  return {r->status, json::parse(r->body, nullptr, false)};
}

class SupportUser {
 public:
  SupportUser(testkit::TestCloud& cloud, const std::string& email)
      : cloud_(cloud),
        who(cloud.add_user(email, "User " + email)),
        auth_(testkit::TestCloud::bearer(cloud.token_for(who))) {}

  Answer post(const std::string& path, const json& body) {
    return answer_of(cloud_.client().Post(path, auth_, body.dump(), "application/json"));
  }
  Answer get(const std::string& path) { return answer_of(cloud_.client().Get(path, auth_)); }

  // An upload address for the file, without sending its bytes.
  std::string announce(const std::string& filename, std::size_t size, const std::string& type,
                       std::string* upload_url = nullptr) {
    const auto a = post("/v2/support/attachments/upload-url",
                        {{"filename", filename}, {"sizeBytes", size}, {"contentType", type}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    if (upload_url) *upload_url = a.body["data"]["uploadUrl"];
    return a.body["data"]["attachmentId"];
  }
  // Announces and sends a file; answers its attachment id.
  std::string upload(const std::string& filename, const std::string& bytes,
                     const std::string& type = "text/plain") {
    std::string url;
    // The announced size is taken from the same string that is sent, so the two agree.
    const auto id = announce(filename, bytes.size(), type, &url);
    const auto put = testkit::put_object(url, bytes, type);
    // The result is tested before its status is read, so a transfer without a response fails the
    // check and isn't dereferenced.
    EXPECT_TRUE(put && put->status == 200);
    return id;
  }

  json create(const json& extra = json::object()) {
    json body = {{"subject", "Map is blank"},
                 {"category", "bug"},
                 {"body", "Nothing shows after import."},
                 {"projectId", nullptr},
                 {"attachmentIds", json::array()},
                 {"diagnostics", {{"appVersion", "v0.3.4 (abc1234)"}, {"os", "linux-x86_64"}}}};
    // update() replaces whole top-level keys and doesn't merge nested objects. Passing {"subject":
    // "X"} changes just the subject, but passing a "diagnostics" object with only "os" in it drops
    // the default "appVersion".
    body.update(extra);
    const auto a = post("/v2/support/tickets", body);
    EXPECT_EQ(a.status, 201) << a.body.dump();
    return a.body["data"]["ticket"];
  }
  json ticket(const std::string& id) { return get("/v2/support/tickets/" + id).body["data"]["ticket"]; }
  json tickets() { return get("/v2/support/tickets").body["data"]["tickets"]; }
  json unread() { return get("/v2/support/unread-count").body["data"]["count"]; }

  // A project of this user (a one-plot site uploaded as the program does it).
  std::string project(const std::string& name) {
    // The ring lists five points for four corners, because a KML ring has to end on the point it
    // started from.
    const std::string kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Plot A</name><Polygon><outerBoundaryIs>
<LinearRing><coordinates>77.5,12.9,0 77.502,12.9,0 77.502,12.902,0 77.5,12.902,0 77.5,12.9,0</coordinates>
</LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>)";
    // One hash of the exact bytes goes into both requests. The order matters: the first answer
    // supplies the address for the bytes and the blobUrl that the project request names, and the
    // bytes are sent before the project refers to them.
    const auto sha = crypto::sha256_hex(kml);
    const auto up =
        post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", kml.size()}}).body["data"];
    testkit::put_object(up["uploadUrl"], kml, "application/vnd.google-earth.kmz");
    const auto p = post("/v2/projects", {{"name", name}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}});
    EXPECT_EQ(p.status, 201) << p.body.dump();
    return p.body["data"]["id"];
  }

 private:
  testkit::TestCloud& cloud_;

 public:
  // Members are initialised in the order of declaration, so this has to stay above auth_, whose
  // token is made from it. It is public so that tests can read the user's identity.
  idp::Principal who;

 private:
  httplib::Headers auth_;
};

// The message of a refusal, checked to be a VALIDATION_ERROR.
inline std::string refusal(const Answer& a) {
  EXPECT_EQ(a.status, 400) << a.body.dump();
  EXPECT_EQ(a.body["error"]["code"], "VALIDATION_ERROR") << a.body.dump();
  // A missing or non-string message gives an empty string, so the caller's own comparison reports
  // the mismatch instead of a JSON type error ending the test.
  return a.body["error"]["message"].is_string() ? a.body["error"]["message"].get<std::string>() : "";
}

}  // namespace tessaray::cloud::support::testing
