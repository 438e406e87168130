// The weather operations through a whole server: upload with its replay, the project detail,
// the download address, replacing, removing, refusals and ownership.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "cloud/crypto/hashing.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::path_of;
using testkit::TestCloud;

namespace {

// Reads in binary, because the tests compare these bytes with the stored hash, size and download.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/weather/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A wrong status is recorded but does not stop the test. Parsing runs with exceptions off, so a
// body that is not JSON gives a discarded value instead of throwing, and a request without a
// response gives null.
json body_of(const httplib::Result& r, int status) {
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << r->body;
  return json::parse(r->body, nullptr, false);
}

// A small plot whose ring repeats its first point to close. These exact bytes are hashed, measured
// and uploaded.
const std::string kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Plot A</name><Polygon><outerBoundaryIs>
<LinearRing><coordinates>77.5,12.9,0 77.502,12.9,0 77.502,12.902,0 77.5,12.902,0 77.5,12.9,0</coordinates>
</LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>)";

// Gives each test a project of its own, so that it starts without weather, and wraps the calls
// that the tests repeat.
class Weather : public testkit::CloudTest {
 protected:
  void SetUp() override {
    // Comes first, since new_project sends its requests through the base class's cloud and auth.
    CloudTest::SetUp();
    project = new_project(auth);
  }

  // Three steps in a fixed order: ask for an upload address with the hash and size, put the bytes
  // there, then create the project from the returned blobUrl. The hash must be the same in the
  // first and last request.
  std::string new_project(const httplib::Headers& h) {
    const auto sha = crypto::sha256_hex(kml);
    const auto up = body_of(
        cloud->client().Post("/v2/blobs/kmz-upload-url", h,
                             json{{"kmzSha256", sha}, {"kmzSize", kml.size()}}.dump(), "application/json"),
        200)["data"];
    testkit::put_object(up["uploadUrl"], kml, "application/vnd.google-earth.kmz");
    return body_of(
        cloud->client().Post("/v2/projects", h,
                             json{{"name", "Site"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}.dump(),
                             "application/json"),
        201)["data"]["id"];
  }

  // An empty key sends no Idempotency-Key header, and an empty target means the fixture's own
  // project. The headers are copied, so a key does not stay in auth for later requests.
  httplib::Result upload(const std::string& content, const std::string& name, const std::string& key = {},
                         const std::string& to = {}) {
    auto h = auth;
    if (!key.empty()) h.emplace("Idempotency-Key", key);
    httplib::MultipartFormDataItems form = {{"file", content, name, "text/csv"}};
    return cloud->client().Post("/v2/projects/" + (to.empty() ? project : to) + "/weather", h, form);
  }

  // Asks the server afresh each time, so comparisons are with what the project now holds and not
  // with an earlier answer.
  json detail() { return body_of(cloud->client().Get("/v2/projects/" + project, auth), 200)["data"]; }

  std::string project;
};

}  // namespace

TEST_F(Weather, UploadGivesTheRecordThatTheProjectThenCarries) {
  EXPECT_TRUE(detail()["weatherCsv"].is_null());
  const auto text = fixture("generic_day.csv");
  // The name carries a folder and a space: the record keeps only the last path part. The key is
  // used again below with content that would be refused as a new upload, so the 201 there can only
  // come from the replay.
  const auto rec = body_of(upload(text, "site/Day 1.csv", "key-1"), 201)["data"];
  EXPECT_EQ(rec["fileName"], "Day 1.csv");
  EXPECT_EQ(rec["sha256"], crypto::sha256_hex(text));
  EXPECT_EQ(rec["fileSize"], text.size());
  EXPECT_EQ(rec["nHours"], 24);
  EXPECT_EQ(rec["hasGti"], false);
  EXPECT_EQ(rec["hasTemp"], true);
  EXPECT_TRUE(rec["annualGhiKwhM2"].is_number());
  // The file has no GTI column, so the figure is null and not 0.
  EXPECT_TRUE(rec["annualGtiKwhM2"].is_null());
  EXPECT_TRUE(rec["annualAvgTempC"].is_number());
  EXPECT_EQ(rec["fileType"], "generic");
  EXPECT_TRUE(testkit::is_utc(rec["parsedAt"]));
  EXPECT_FALSE(rec["blobUrl"].get<std::string>().empty());
  EXPECT_EQ(detail()["weatherCsv"], rec);

  // The same key answers the same record without reading a new file; a new key replaces it.
  EXPECT_EQ(body_of(upload("not,a,weather,file", "x.csv", "key-1"), 201)["data"], rec);
  // The new file differs from the first in kind and in having GTI, so a record left over from the
  // old one would show.
  const auto replaced = body_of(upload(fixture("seriescalc_tilted.csv"), "tilted.csv", "key-2"), 201)["data"];
  EXPECT_EQ(replaced["fileType"], "pvgis_seriescalc");
  EXPECT_EQ(replaced["hasGti"], true);
  EXPECT_EQ(detail()["weatherCsv"], replaced);

  // The download address serves the file's bytes.
  const auto dl =
      body_of(cloud->client().Get("/v2/projects/" + project + "/weather/download", auth), 200)["data"];
  // Follows the replacement, not the first upload.
  EXPECT_EQ(dl["fileName"], "tilted.csv");
  EXPECT_TRUE(testkit::is_url(dl["url"]));
  EXPECT_TRUE(testkit::is_utc(dl["expiresAt"]));
  // Fetched by the address alone, without the user's headers being passed.
  const auto got = testkit::get_object(dl["url"]);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, fixture("seriescalc_tilted.csv"));

  // Removing leaves no file and no address.
  EXPECT_EQ(cloud->client().Delete("/v2/projects/" + project + "/weather", auth)->status, 204);
  EXPECT_TRUE(detail()["weatherCsv"].is_null());
  const auto none = body_of(cloud->client().Get("/v2/projects/" + project + "/weather/download", auth), 404);
  EXPECT_EQ(none["error"]["code"], "NOT_FOUND");
  // Uses the address issued before the removal: the object itself has to be gone, not just the
  // project's record of it.
  EXPECT_EQ(testkit::get_object(dl["url"])->status, 404);
}

TEST_F(Weather, RefusesBadFilesAndOtherUsersProjects) {
  const auto bad = body_of(upload("time,ghi\n2023-01-01 00:00,0\n2023-01-01 01:00,abc\n", "bad.csv"), 400);
  EXPECT_EQ(bad["error"]["code"], "VALIDATION_ERROR");
  EXPECT_NE(bad["error"]["message"].get<std::string>().find("line 3"), std::string::npos);
  EXPECT_EQ(bad["error"]["details"]["rows"][0]["line"], 3);
  const auto unknown = body_of(upload("a,b\n1,2\n", "x.csv"), 400);
  EXPECT_NE(unknown["error"]["message"].get<std::string>().find("Expected a PVGIS TMY CSV"),
            std::string::npos);
  // Neither refused upload may leave a record behind.
  EXPECT_TRUE(detail()["weatherCsv"].is_null());

  // Sends a plain text/csv body instead of a multipart form, so there is no "file" part to read.
  const auto no_part = cloud->client().Post("/v2/projects/" + project + "/weather", auth, "x", "text/csv");
  EXPECT_EQ(body_of(no_part, 400)["error"]["code"], "VALIDATION_ERROR");

  // The second user sends a well-formed file, so the 404 comes from whose project it is and not
  // from the content. Download and removal are refused the same way.
  const auto other = cloud->add_user("other@example.com");
  const auto other_auth = TestCloud::bearer(cloud->token_for(other));
  httplib::MultipartFormDataItems form = {{"file", fixture("generic_day.csv"), "a.csv", "text/csv"}};
  EXPECT_EQ(body_of(cloud->client().Post("/v2/projects/" + project + "/weather", other_auth, form),
                    404)["error"]["code"],
            "NOT_FOUND");
  EXPECT_EQ(cloud->client().Delete("/v2/projects/" + project + "/weather", other_auth)->status, 404);
  EXPECT_EQ(cloud->client().Get("/v2/projects/" + project + "/weather/download", other_auth)->status, 404);
}

TEST_F(Weather, TwoUploadsAtOnceWithOneKeyStoreOneFileAndGiveOneAnswer) {
  const auto day = fixture("generic_day.csv"), tilted = fixture("seriescalc_tilted.csv");
  // Repeats the race to give different interleavings a chance. Each round has its own key,
  // otherwise later rounds would merely replay the first answer.
  for (int round = 0; round < 6; ++round) {
    const auto key = "together-" + std::to_string(round);
    json first, second;
    // The two threads send different files under one key, so two separately stored uploads would
    // give different records. Either may win, but both must get 201. Each thread writes only its
    // own variable, which is read after the joins.
    std::thread a([&] { first = body_of(upload(day, "day.csv", key), 201)["data"]; });
    std::thread b([&] { second = body_of(upload(tilted, "tilted.csv", key), 201)["data"]; });
    a.join();
    b.join();
    EXPECT_EQ(first, second) << "round " << round;
    EXPECT_EQ(detail()["weatherCsv"], first);
    // The losing upload's object is gone again: the project's file is the only weather object.
    if (!testkit::objects_in_folder(cloud->app())) continue;  // an S3 bucket is not listed here
    // Counts the blob rows under this user's and project's weather prefix; the trailing % matches
    // whatever follows it.
    const auto objects = cloud->app().db().with([&](store::Connection& c) {
      auto q = c.prepare("SELECT COUNT(*) FROM blobs WHERE object_key LIKE ?");
      q.bind(1, "weather/" + user.user_id + "/" + project + "/%");
      q.step();
      return q.integer(0);
    });
    // One remains after every round, so the file of the round before must have been removed as
    // well; otherwise the count would grow with each round.
    EXPECT_EQ(objects, 1) << "round " << round;
  }
}
