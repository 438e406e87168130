/*
 * Exercises the project routes over HTTP against a test cloud, from the upload address through
 * creation, listing, editing and parsing to deletion. The usual path is to ask for an upload
 * address with digest and size, PUT the bytes there, and create the project from the returned blob
 * address; later requests use the id from that answer. Helpers unwrap the success or error
 * envelope and check the record shapes, so the tests can concentrate on values. One test skips the
 * server and checks directly how a stored row is summarised.
 */
#include <gtest/gtest.h>

#include <regex>

#include "cloud/common/text.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/projects/records.hpp"
#include "cloud/projects/requests.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::is_id;
using testkit::is_url;
using testkit::is_utc;
using testkit::path_of;
using testkit::TestCloud;

namespace {

// Sent with each PUT, although the test bodies are plain KML or arbitrary text and not zipped
// archives.
constexpr const char* kmz_type = "application/vnd.google-earth.kmz";

// Record rules beyond the test kit's is_utc, is_url and is_id.
bool is_digest(const json& v) { return v.is_string() && common::is_sha256_hex(v.get<std::string>()); }
// Null is accepted because a project that has not been parsed has no counts yet.
bool is_count(const json& v) { return v.is_null() || (v.is_number_integer() && v.get<long long>() >= 0); }

// The shape shared by created, fetched and renamed projects. It expects a live project without a
// weather file: deletedAt must be present and null, while weatherCsv may be null or left out.
void expect_project(const json& p) {
  EXPECT_TRUE(is_id(p["id"])) << p;
  EXPECT_TRUE(is_id(p["userId"]));
  EXPECT_TRUE(p["name"].is_string());
  EXPECT_TRUE(p["kmzBlobUrl"].is_string() && !p["kmzBlobUrl"].get<std::string>().empty());
  EXPECT_TRUE(is_digest(p["kmzSha256"]));
  EXPECT_TRUE(p.contains("edits"));
  EXPECT_TRUE(is_utc(p["createdAt"]));
  EXPECT_TRUE(is_utc(p["updatedAt"]));
  EXPECT_TRUE(p.contains("deletedAt") && p["deletedAt"].is_null());
  // ASSERT leaves this helper at once, so the next line does not index a missing key on a const
  // value. The calling test still runs on.
  ASSERT_TRUE(p.contains("parsedKmz"));
  EXPECT_TRUE(p["parsedKmz"].is_null() || p["parsedKmz"].is_object());
  EXPECT_TRUE(!p.contains("weatherCsv") || p["weatherCsv"].is_null());
}

// Suits projects without runs: the last run and its thumbnail must be present and null, not left
// out.
void expect_summary(const json& s) {
  EXPECT_TRUE(is_id(s["id"])) << s;
  EXPECT_TRUE(s["name"].is_string());
  EXPECT_TRUE(is_digest(s["kmzSha256"]));
  EXPECT_TRUE(is_utc(s["createdAt"]) && is_utc(s["updatedAt"]));
  EXPECT_TRUE(s["runsCount"].is_number_integer() && s["runsCount"].get<int>() >= 0);
  EXPECT_TRUE(s.contains("lastRunAt") && s["lastRunAt"].is_null());
  EXPECT_TRUE(s.contains("mostRecentRunThumbnailBlobUrl") && s["mostRecentRunThumbnailBlobUrl"].is_null());
  ASSERT_TRUE(s.contains("boundaryGeojson"));
  EXPECT_TRUE(s["boundaryGeojson"].is_null() || projects::is_boundary_geometry(s["boundaryGeojson"]));
  // `value` substitutes null for a missing key, so an absent count passes just like a null one.
  for (const char* k : {"boundariesCount", "obstaclesCount", "watersCount", "lineObstructionsCount"})
    EXPECT_TRUE(is_count(s.value(k, json()))) << k;
}

// A missing response or wrong status is recorded as a failure without ending the test. The body
// has to be JSON, which is why the 204 answers to DELETE are checked by status and do not pass
// through here.
json data_of(const httplib::Result& r, int status) {
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << r->body;
  const auto b = json::parse(r->body);
  EXPECT_EQ(b["success"], true);
  return b["data"];
}

// Counterpart of `data_of` for refusals. It hands back the error object so that callers can go on
// to compare its message or details.
json error_of(const httplib::Result& r, int status, const std::string& code) {
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << r->body;
  const auto b = json::parse(r->body);
  EXPECT_EQ(b["success"], false);
  EXPECT_EQ(b["error"]["code"], code);
  return b["error"];
}

// A closed ring of five points, the last repeating the first. At this latitude 0.002° is roughly
// 217 m east-west and 221 m north-south.
const std::string one_plot_kml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Plot A</name><Polygon><outerBoundaryIs>
<LinearRing><coordinates>77.5,12.9,0 77.502,12.9,0 77.502,12.902,0 77.5,12.902,0 77.5,12.9,0</coordinates>
</LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>)";

}  // namespace

class Projects : public testkit::CloudTest {
 protected:
  // Runs once for the suite, so the tests use the same cloud and must not count on an empty
  // server.
  static void SetUpTestSuite() { share_cloud(); }

  httplib::Result post(const std::string& path, const json& body, const httplib::Headers& h) {
    return cloud->client().Post(path, h, body.dump(), "application/json");
  }

  // Upload address, PUT, create: the import's first two steps. Answers the created project.
  json create_project(const std::string& bytes, const std::string& name, const httplib::Headers& h) {
    // The digest is taken from the very bytes that are uploaded, as creation refuses a digest that
    // does not match them.
    const auto sha = crypto::sha256_hex(bytes);
    const auto up =
        data_of(post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", bytes.size()}}, h), 200);
    // The PUT carries no bearer headers; the issued address is enough to be let in.
    const auto put = cloud->client().Put(path_of(up["uploadUrl"]), bytes, kmz_type);
    EXPECT_EQ(put->status, 200);
    return data_of(
        post("/v2/projects", {{"name", name}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}, h), 201);
  }
};

// The steps build on each other: the id comes from creation, the rename must survive the later
// edit, and the closing requests rely on the deletion.
TEST_F(Projects, ALifeFromUploadToDeletion) {
  const std::string bytes = one_plot_kml;
  const auto sha = crypto::sha256_hex(bytes);
  const auto up =
      data_of(post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", bytes.size()}}, auth), 200);
  EXPECT_TRUE(is_url(up["uploadUrl"])) << up;
  EXPECT_TRUE(up["blobUrl"].is_string());
  EXPECT_TRUE(is_utc(up["expiresAt"]));
  // The upload address has to lie under the test cloud's own base address, so the bytes can be
  // sent back to the same server.
  EXPECT_TRUE(up["uploadUrl"].get<std::string>().starts_with(cloud->base_url() + "/blob/projects-local/"));
  ASSERT_EQ(cloud->client().Put(path_of(up["uploadUrl"]), bytes, kmz_type)->status, 200);

  const auto created = data_of(
      post("/v2/projects", {{"name", "Site A"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}, auth),
      201);
  expect_project(created);
  EXPECT_EQ(created["userId"], user.user_id);
  EXPECT_EQ(created["name"], "Site A");
  EXPECT_EQ(created["kmzSha256"], sha);
  const std::string id = created["id"];

  const auto list = data_of(cloud->client().Get("/v2/projects", auth), 200);
  // Holds only if the test's user starts without projects, since the list covers everything live
  // that the user owns.
  ASSERT_EQ(list.size(), 1u);
  expect_summary(list[0]);
  EXPECT_EQ(list[0]["runsCount"], 0);

  const auto detail = data_of(cloud->client().Get("/v2/projects/" + id, auth), 200);
  expect_project(detail);
  EXPECT_EQ(detail["runs"], json::array());
  ASSERT_TRUE(is_url(detail["kmzDownloadUrl"]));
  // Fetched without the user's headers: the download address works by itself and returns the
  // uploaded bytes unchanged.
  const auto download = cloud->client().Get(path_of(detail["kmzDownloadUrl"]));
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, bytes);

  const auto renamed = data_of(
      cloud->client().Patch("/v2/projects/" + id, auth, R"({"name":"Site B"})", "application/json"), 200);
  expect_project(renamed);
  EXPECT_EQ(renamed["name"], "Site B");
  // Both times are UTC text in one format, so comparing strings compares times. Equality is
  // allowed because the two requests may fall within the same clock step.
  EXPECT_GE(renamed["updatedAt"].get<std::string>(), created["updatedAt"].get<std::string>());
  const auto edited = data_of(
      cloud->client().Patch("/v2/projects/" + id, auth, R"({"edits":{"moved":[1,2]}})", "application/json"),
      200);
  // A patch with just `edits` must leave the name from the previous patch alone.
  EXPECT_EQ(edited["name"], "Site B");
  EXPECT_EQ(edited["edits"], json({{"moved", {1, 2}}}));

  EXPECT_EQ(cloud->client().Delete("/v2/projects/" + id, auth)->status, 204);
  error_of(cloud->client().Get("/v2/projects/" + id, auth), 404, "NOT_FOUND");
  EXPECT_EQ(data_of(cloud->client().Get("/v2/projects", auth), 200), json::array());
  // The second delete finds no live project, so it answers like an unknown id.
  error_of(cloud->client().Delete("/v2/projects/" + id, auth), 404, "NOT_FOUND");
}

// Sends another user's requests at a project and expects the answers an unknown id would get, so
// that its existence does not leak.
TEST_F(Projects, AnotherUsersProjectDoesNotExist) {
  const auto mine = create_project(one_plot_kml, "Mine", auth);
  // Building the address from the current user's id keeps it distinct from accounts that other
  // tests add to the shared cloud.
  const auto other = cloud->add_user("intruder-" + user.user_id + "@example.com");
  const auto theirs = TestCloud::bearer(cloud->token_for(other));
  const std::string path = "/v2/projects/" + mine["id"].get<std::string>();

  auto c = cloud->client();
  const auto e = error_of(c.Get(path, theirs), 404, "NOT_FOUND");
  EXPECT_EQ(e["message"], "Project not found: " + mine["id"].get<std::string>());
  error_of(c.Patch(path, theirs, R"({"name":"mine now"})", "application/json"), 404, "NOT_FOUND");
  error_of(c.Post(path + "/parse-kmz", theirs, "", "application/json"), 404, "NOT_FOUND");
  error_of(c.Delete(path, theirs), 404, "NOT_FOUND");
  EXPECT_EQ(data_of(c.Get("/v2/projects", theirs), 200), json::array());
  // Nor can the other user make a project of this user's upload.
  error_of(
      post("/v2/projects",
           {{"name", "x"}, {"kmzBlobUrl", mine["kmzBlobUrl"]}, {"kmzSha256", mine["kmzSha256"]}}, theirs),
      400, "VALIDATION_ERROR");
  // The owner still reads the old name, which shows that the refused patch and delete had no
  // effect.
  EXPECT_EQ(data_of(c.Get(path, auth), 200)["name"], "Mine");
}

TEST_F(Projects, BadBodiesAnswerValidationErrorsWithTheContractMessages) {
  // Well formed but belonging to no upload, so cases using it get past the digest rule and fail on
  // the rule they name.
  const std::string sha(64, 'a');
  struct Case {
    const char* what;
    std::string path;
    json body;
    std::string message;
  };
  // The size limit is 50 × 1024 × 1024 = 52428800 bytes, so 52428801 is the smallest size refused.
  // The name, digest and geometry cases also carry an unusable kmzBlobUrl, so their expected
  // messages require those fields to be checked before the address.
  const std::vector<Case> cases{
      {"upper-case digest",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", std::string(64, 'A')}, {"kmzSize", 10}},
       "sha256 must be 64 lowercase hex chars"},
      {"short digest",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", "abc"}, {"kmzSize", 10}},
       "sha256 must be 64 lowercase hex chars"},
      {"over 50 MB",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", sha}, {"kmzSize", 52428801}},
       "kmzSize cannot exceed 50 MB"},
      {"60 MB",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", sha}, {"kmzSize", 62914560}},
       "kmzSize cannot exceed 50 MB"},
      {"empty file",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", sha}, {"kmzSize", 0}},
       "kmzSize must be at least 1 byte"},
      {"fractional size",
       "/v2/blobs/kmz-upload-url",
       {{"kmzSha256", sha}, {"kmzSize", 1.5}},
       "kmzSize must be an integer number of bytes"},
      {"no name",
       "/v2/projects",
       {{"kmzBlobUrl", "x"}, {"kmzSha256", sha}},
       "name must be 1 to 200 characters"},
      {"long name",
       "/v2/projects",
       {{"name", std::string(201, 'n')}, {"kmzBlobUrl", "x"}, {"kmzSha256", sha}},
       "name must be 1 to 200 characters"},
      {"bad digest on create",
       "/v2/projects",
       {{"name", "n"}, {"kmzBlobUrl", "x"}, {"kmzSha256", "ABC"}},
       "sha256 must be 64 lowercase hex chars"},
      {"bad geometry",
       "/v2/projects",
       {{"name", "n"},
        {"kmzBlobUrl", "x"},
        {"kmzSha256", sha},
        {"boundaryGeojson", {{"type", "Point"}, {"coordinates", {1, 2}}}}},
       "boundaryGeojson must be a GeoJSON Polygon or MultiPolygon"},
      {"unknown upload",
       "/v2/projects",
       {{"name", "n"},
        {"kmzBlobUrl", cloud->base_url() + "/blob/projects-local/kmz/" + user.user_id + "/none.kmz"},
        {"kmzSha256", sha}},
       "No KMZ has been uploaded to kmzBlobUrl"},
      {"foreign address",
       "/v2/projects",
       {{"name", "n"}, {"kmzBlobUrl", "https://elsewhere.example/a.kmz"}, {"kmzSha256", sha}},
       "kmzBlobUrl does not refer to an uploaded KMZ"},
  };
  for (const auto& k : cases) {
    // Adds the case name to failure output, which would otherwise look the same for each turn of
    // the loop.
    SCOPED_TRACE(k.what);
    const auto e = error_of(post(k.path, k.body, auth), 400, "VALIDATION_ERROR");
    EXPECT_EQ(e["message"], k.message);
  }
  // A 200-character name of multi-byte letters is within the rule.
  const auto project = create_project(
      one_plot_kml,
      [] {
        std::string s;
        // Each letter takes two bytes in UTF-8, so the name is 400 bytes long; a limit that
        // counted bytes would refuse it.
        for (int i = 0; i < 200; ++i) s += "é";
        return s;
      }(),
      auth);
  EXPECT_TRUE(project.contains("id"));
}

TEST_F(Projects, PatchTakesOnlyNameAndEdits) {
  const auto p = create_project(one_plot_kml, "P", auth);
  const std::string path = "/v2/projects/" + p["id"].get<std::string>();
  auto c = cloud->client();
  EXPECT_EQ(error_of(c.Patch(path, auth, "{}", "application/json"), 400, "VALIDATION_ERROR")["message"],
            "At least one of `name` or `edits` is required");
  // The name is valid here, so the refusal must come from the extra key. The whole patch is turned
  // down instead of the unknown part being dropped.
  error_of(c.Patch(path, auth, R"({"name":"ok","kmzSha256":"x"})", "application/json"), 400,
           "VALIDATION_ERROR");
  error_of(c.Patch(path, auth, R"({"name":""})", "application/json"), 400, "VALIDATION_ERROR");
  // Had any refused patch been applied in part, the name would now be "ok" or empty.
  EXPECT_EQ(data_of(c.Get(path, auth), 200)["name"], "P") << "a refused patch changes nothing";
}

TEST_F(Projects, CreateChecksTheUploadedBytes) {
  const std::string bytes = one_plot_kml;
  const auto sha = crypto::sha256_hex(bytes);
  // The blob address is already known before any bytes arrive, which lets the first creation
  // attempt below name an upload that has not happened.
  const auto up =
      data_of(post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", bytes.size()}}, auth), 200);
  // Not uploaded yet.
  error_of(post("/v2/projects", {{"name", "n"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}, auth),
           400, "VALIDATION_ERROR");
  ASSERT_EQ(cloud->client().Put(path_of(up["uploadUrl"]), bytes, kmz_type)->status, 200);
  // The digest has the right form, so it passes the format rule and fails on comparison with the
  // stored bytes.
  const auto e = error_of(
      post("/v2/projects",
           {{"name", "n"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", std::string(64, 'b')}}, auth),
      400, "VALIDATION_ERROR");
  EXPECT_EQ(e["message"], "kmzSha256 does not match the uploaded KMZ");
}

// Calls the summary function on a hand-made row, with no server or parser involved, so the counts
// follow directly from the literal below.
TEST(ProjectRecords, SummariesDescribeTheParsedSite) {
  projects::ProjectRow row;
  row.id = "p";
  row.kmz_sha256 = std::string(64, 'c');
  row.parsed_kmz = {{"centroid_lat", 1.0},
                    {"centroid_lon", 2.0},
                    {"boundaries",
                     {{{"name", "A"},
                       {"coords", {{0, 0}, {1, 0}, {1, 1}}},
                       {"obstacles", {json::array(), json::array()}},
                       {"water_obstacles", json::array()},
                       {"line_obstructions", {json::array()}}},
                      {{"name", "B"},
                       {"coords", {{2, 2}, {3, 2}, {3, 3}, {2, 2}}},
                       {"obstacles", json::array()},
                       {"water_obstacles", {json::array()}},
                       {"line_obstructions", json::array()}}}}};
  const auto s = projects::project_summary(row, {});
  EXPECT_EQ(s["boundariesCount"], 2);
  EXPECT_EQ(s["obstaclesCount"], 2);
  EXPECT_EQ(s["watersCount"], 1);
  EXPECT_EQ(s["lineObstructionsCount"], 1);
  EXPECT_EQ(s["boundaryGeojson"]["type"], "MultiPolygon");
  EXPECT_EQ(s["boundaryGeojson"]["coordinates"][0][0], json({{0, 0}, {1, 0}, {1, 1}, {0, 0}}))
      << "rings are closed";
  // Plot B's ring was closed already, so it must stay at four points and not gain a second closing
  // one.
  EXPECT_EQ(s["boundaryGeojson"]["coordinates"][1][0].size(), 4u);

  // Without a parsed site the counts are null, not 0, which keeps "not parsed yet" apart from
  // "parsed and empty".
  row.parsed_kmz = nullptr;
  const auto unparsed = projects::project_summary(row, {});
  EXPECT_TRUE(unparsed["boundaryGeojson"].is_null());
  EXPECT_TRUE(unparsed["boundariesCount"].is_null());
}

#ifdef TESSARAY_HAVE_KMZ
// Covers the three outcomes of parsing: a stored site, bytes that cannot be read, and a readable
// document with nothing to lay out.
TEST_F(Projects, ParseKmzStoresTheSiteOrExplainsTheRefusal) {
  const auto p = create_project(one_plot_kml, "Parsed", auth);
  const std::string path = "/v2/projects/" + p["id"].get<std::string>();
  auto c = cloud->client();
  const auto parsed = data_of(c.Post(path + "/parse-kmz", auth, "", "application/json"), 200);
  ASSERT_EQ(parsed["boundaries"].size(), 1u);
  EXPECT_TRUE(parsed["centroid_lat"].is_number() && parsed["centroid_lon"].is_number());
  // Reading the project again shows that the parsed site was stored and not merely returned.
  EXPECT_EQ(data_of(c.Get(path, auth), 200)["parsedKmz"], parsed);
  const auto list = data_of(c.Get("/v2/projects", auth), 200);
  expect_summary(list[0]);
  EXPECT_EQ(list[0]["boundariesCount"], 1);
  // One plot gives a Polygon, whereas the two plots in the summary test above give a MultiPolygon.
  EXPECT_EQ(list[0]["boundaryGeojson"]["type"], "Polygon");

  // Creation succeeds with any bytes that match their digest; the format is first judged when
  // parsing is requested.
  const auto broken = create_project("this is not a zip nor KML", "Broken", auth);
  error_of(
      c.Post("/v2/projects/" + broken["id"].get<std::string>() + "/parse-kmz", auth, "", "application/json"),
      400, "INVALID_KMZ");

  const auto empty = create_project(
      R"(<?xml version="1.0"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document></Document></kml>)",
      "Empty", auth);
  // The KML is well formed but has no placemarks, so the answer is 422 with a list of failures,
  // unlike the 400 for unreadable bytes.
  const auto e = error_of(
      c.Post("/v2/projects/" + empty["id"].get<std::string>() + "/parse-kmz", auth, "", "application/json"),
      422, "KMZ_VALIDATION_FAILED");
  ASSERT_TRUE(e["details"]["failures"].is_array());
  // Has to hold before the first element is read below, so this one ends the test when it fails.
  ASSERT_FALSE(e["details"]["failures"].empty());
  EXPECT_EQ(e["details"]["failures"][0]["code"], "EMPTY_KMZ");
  // A refused parse must leave the project unparsed, with nothing stored from the attempt.
  EXPECT_TRUE(
      data_of(c.Get("/v2/projects/" + empty["id"].get<std::string>(), auth), 200)["parsedKmz"].is_null());
}
#endif
