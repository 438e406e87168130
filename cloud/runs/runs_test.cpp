// Contract tests of the run operations through a whole server: records, idempotent creation,
// parameter checks, ownership, cancellation mid-run, failed plots and a restart mid-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <regex>
#include <set>
#include <thread>

#include "cloud/crypto/hashing.hpp"
#include "cloud/layout/test_fixtures.hpp"
#include "cloud/runs/worker_pool.hpp"
#include "cloud/runs/worker_process.hpp"
#include "cloud/server/test_cloud.hpp"
#include "cloud/weather/online/canned_services.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::is_id;
using testkit::is_url;
using testkit::is_utc;
using testkit::path_of;
using testkit::TestCloud;

namespace {

// ---- the record rules a client checks answers against -------------------------------------------
bool is_stamp_or_null(const json& v) { return v.is_null() || is_utc(v); }
bool is_url_or_null(const json& v) { return v.is_null() || is_url(v); }
// Callers join this to the lookup with &&, because on a const json operator[] for a missing key is
// undefined behaviour. Checking the key first also tells "there but null" from "left out", and
// several rules below depend on that difference.
bool present(const json& o, const char* k) { return o.is_object() && o.contains(k); }

// Holds what a run has in every answer, the one to its creation and each later poll alike.
// `deletedAt` must be there and null, since a deleted run is never answered. The checks are
// EXPECTs, so one bad answer reports all its faults at once.
void expect_run(const json& r) {
  EXPECT_TRUE(is_id(r["id"])) << r;
  EXPECT_TRUE(is_id(r["projectId"]));
  EXPECT_TRUE(r["name"].is_string());
  EXPECT_TRUE(present(r, "params") && present(r, "inputsSnapshot"));
  EXPECT_TRUE(is_utc(r["createdAt"]));
  EXPECT_TRUE(present(r, "deletedAt") && r["deletedAt"].is_null());
  EXPECT_TRUE(r["status"].is_string() && !r["status"].get<std::string>().empty());
  // These two must be present even when null.
  for (const char* k : {"cancelledAt", "failedAt"}) EXPECT_TRUE(present(r, k) && is_stamp_or_null(r[k])) << k;
  EXPECT_TRUE(present(r, "failureReason") &&
              (r["failureReason"].is_null() || r["failureReason"].is_string()));
  // Here the member may be left out, as in the answer to a creation. `expect_detail` looks it up
  // without asking first, so a polled run must carry it.
  EXPECT_TRUE(!present(r, "allSlicesCompletedAt") || is_stamp_or_null(r["allSlicesCompletedAt"]));
}

// Takes a polled run in any state: the checks that depend on the state compare against `status`.
// An ASSERT in here ends only this helper, not the test that called it.
void expect_detail(const json& d) {
  expect_run(d);
  for (const char* k : {"layoutResultBlobUrl", "energyResultBlobUrl", "thumbnailBlobUrl"})
    EXPECT_TRUE(present(d, k) && is_url_or_null(d[k])) << k;
  // Exports come with the DONE state: each a signed address with its type and size. Released
  // clients refuse a run whose `exportsBlobUrls` holds a kind they do not know, so the bill of
  // quantities has a list of its own.
  const struct {
    // Each list is checked against its own kinds only, so `quantities_csv` inside
    // `exportsBlobUrls` fails although the other list allows it.
    const char* member;
    std::vector<std::string> kinds;
  } lists[] = {{"exportsBlobUrls", {"kmz", "pdf", "dxf", "energy_15min_csv"}},
               {"quantityExportsBlobUrls", {"quantities_xlsx", "quantities_csv"}}};
  for (const auto& list : lists) {
    ASSERT_TRUE(d[list.member].is_array()) << list.member;
    // Until the run is DONE the list must be there and empty, not null and not missing; the loop
    // over its entries then has nothing to check.
    if (d["status"] != "DONE") {
      EXPECT_EQ(d[list.member], json::array()) << list.member;
    }
    for (const auto& e : d[list.member]) {
      EXPECT_TRUE(std::ranges::find(list.kinds, e["kind"].get<std::string>()) != list.kinds.end())
          << list.member << ": " << e;
      EXPECT_TRUE(is_url(e["url"])) << e;
      EXPECT_TRUE(e["contentType"].is_string()) << e;
      EXPECT_TRUE(e["sizeBytes"].is_number_integer() && e["sizeBytes"].get<std::int64_t>() > 0) << e;
    }
  }
  EXPECT_TRUE(!present(d, "weatherCsvDownloadUrl") || is_url_or_null(d["weatherCsvDownloadUrl"]));
  EXPECT_TRUE(d["number"].is_number_integer() && d["number"].get<int>() >= 1);
  ASSERT_TRUE(d["slices"].is_array());
  for (std::size_t i = 0; i < d["slices"].size(); ++i) {
    const auto& s = d["slices"][i];
    EXPECT_TRUE(is_id(s["id"])) << s;
    // The index equals the position, so slices come in plot order without gaps. The tests lean on
    // this when they read `slices[1]` as the second plot.
    EXPECT_EQ(s["plotIndex"], i);
    EXPECT_TRUE(s["status"].is_string() && !s["status"].get<std::string>().empty());
    EXPECT_TRUE(present(s, "thumbnailBlobUrl") &&
                (s["thumbnailBlobUrl"].is_null() || s["thumbnailBlobUrl"].is_string()));
    EXPECT_TRUE(present(s, "startedAt") && is_stamp_or_null(s["startedAt"]));
    EXPECT_TRUE(present(s, "completedAt") && is_stamp_or_null(s["completedAt"]));
  }
  // Each state carries its own timestamps.
  const std::string status = d["status"];
  // Each line compares two truth values, so it works both ways: the time must be set in its state
  // and null in every other. A run that ended FAILED thus has a null `allSlicesCompletedAt`
  // although all its slices are final, and a DONE run with one failed plot has a null `failedAt`.
  EXPECT_EQ(!d["allSlicesCompletedAt"].is_null(), status == "DONE") << d;
  EXPECT_EQ(!d["failedAt"].is_null(), status == "FAILED");
  EXPECT_EQ(!d["failureReason"].is_null(), status == "FAILED");
  EXPECT_EQ(!d["cancelledAt"].is_null(), status == "CANCELLED");
  EXPECT_EQ(!d["layoutResultBlobUrl"].is_null(), status == "DONE");
}

// A request that got no response gives a result that tests false, and reading its status would be
// invalid, so a null json is returned instead. The parse is told not to throw: a body that is not
// JSON becomes a discarded value.
json body_of(const httplib::Result& r, int status) {
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, status) << r->body;
  return json::parse(r->body, nullptr, false);
}
// Unwraps the envelope of a successful answer. `b` is not const, so on the null json of a lost
// request the lookup of "success" adds a null member and the comparison fails, instead of running
// into undefined behaviour.
json data_of(const httplib::Result& r, int status) {
  auto b = body_of(r, status);
  EXPECT_EQ(b["success"], true) << b;
  return b["data"];
}

// ---- sites -------------------------------------------------------------------------------------
struct Rect {
  std::string name;
  double x, y, w, h;  // metres east and north of the origin
};

// A bare KML with one rectangular plot per Rect, near Jodhpur.
std::string site_kml(const std::vector<Rect>& plots) {
  // A degree of latitude is taken as 110,574 m, a degree of longitude as 111,320 m times the
  // cosine of the latitude. At 26.2 degrees that is about 99,883 m, so a plot 120 m wide spans
  // 0.001201 degrees and one 80 m high 0.000723 degrees.
  const double lon0 = 73.1, lat0 = 26.2;
  const double k = std::numbers::pi / 180.0;
  auto point = [&](double x, double y) {
    // std::to_string writes six decimals, and a millionth of a degree is about 0.1 m here: corners
    // are placed to roughly that precision. The trailing space separates one coordinate triple
    // from the next.
    return std::to_string(lon0 + x / (111320.0 * std::cos(lat0 * k))) + "," +
           std::to_string(lat0 + y / 110574.0) + ",0 ";
  };
  std::string kml =
      R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>)";
  for (const auto& p : plots) {
    // The corners run anticlockwise from the south-west one, and the first is repeated at the end
    // because a KML ring must be closed.
    kml += "<Placemark><name>" + p.name + "</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" +
           point(p.x, p.y) + point(p.x + p.w, p.y) + point(p.x + p.w, p.y + p.h) + point(p.x, p.y + p.h) +
           point(p.x, p.y) + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
  }
  return kml + "</Document></kml>";
}

// Plot A ends 120 m east of the origin and Plot B begins at 400 m, so the two leave a gap of 280 m
// and never touch.
const Rect small_plot{"Plot A", 0, 0, 120, 80};  // room for a couple of dozen tables
const Rect second_plot{"Plot B", 400, 0, 120, 80};
const Rect tiny_plot{"Plot 1", 400, 0, 20, 20};  // nothing fits after a 6 m road

// The parameters a current client sends.
json client_params() {
  json params = layout::testing::default_params();
  // `update` replaces whole top-level members and leaves the rest alone. The nested `module`
  // object is not named in the literal, so it stays as the defaults have it.
  params.update(json::parse(R"({
    "optimize_placement": false,
    "la_radius": 100, "icr_block_mwp": 18, "tracker_modules_across": 1, "tracker_strings_per_tracker": 2,
    "tracker_modules_per_string": 28, "tracker_orientation": "portrait", "tracker_pitch_ew_m": 5.5,
    "tracker_ns_gap_m": 2, "tracker_max_angle_deg": 55, "tracker_height_m": 1.5,
    "module_file_id": null, "inverter_file_id": null
  })"));
  return params;
}

// Holds the computation of one plot at its first check for cancellation, until released (or
// until the server stops).
class Gate {
 public:
  explicit Gate(int plot_index) : plot_(plot_index) {}
  // Called on a worker's thread with the index of the plot, or of the variant in a sweep. Any
  // other index returns at once, so the remaining plots are computed while this one is held.
  void operator()(const std::string&, int plot_index, std::stop_token stop) {
    if (plot_index != plot_) return;
    std::unique_lock lock(m_);
    // Only the first arrival announces itself. The flag is never reset, so one gate can report one
    // arrival; a test that wants to wait for a second one needs a new gate.
    if (!entered_) {
      entered_ = true;
      cv_.notify_all();
    }
    // Returns on release or as soon as a stop is requested through the token, whichever comes
    // first. Without the token a test that stops the server while the plot is held would wait for
    // ever on the worker.
    cv_.wait(lock, stop, [&] { return released_; });
  }
  // Has no time limit, so call it only once a run with the gated plot has been created and the
  // checkpoint is set.
  void wait_entered() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return entered_; });
  }
  // The release is lasting: later arrivals at the gate pass without waiting.
  void release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  int plot_;
  std::mutex m_;
  // The wait that takes a stop token exists only on condition_variable_any, not on the plain
  // condition_variable.
  std::condition_variable_any cv_;
  bool entered_ = false, released_ = false;
};

// The returned function holds its own share of the gate. A worker may still be inside it after the
// test has set another checkpoint or has ended, and the gate must outlive that call.
runs::WorkerPool::Checkpoint through(const std::shared_ptr<Gate>& gate) {
  return [gate](const std::string& run, int plot, std::stop_token stop) { (*gate)(run, plot, stop); };
}

}  // namespace

class Runs : public testkit::CloudTest {
 protected:
  // Looked up on each call rather than kept, so that it refers to the pool of the cloud running
  // now; several tests stop the fixture's cloud and start another.
  runs::WorkerPool& executor() { return *cloud->app().services().find<runs::WorkerPool>(); }

  httplib::Result post(const std::string& path, const json& body, const httplib::Headers& h) {
    return cloud->client().Post(path, h, body.dump(), "application/json");
  }

  // Upload, create and parse: a project whose plots are ready for runs.
  std::string project_with(const std::vector<Rect>& plots, const httplib::Headers& h) {
    // The steps depend on each other: the hash and size of the bytes are announced first, the same
    // bytes are put at the address given back, the project is created from the blob's name and
    // hash, and only then can its plots be parsed. Any step that fails is reported here rather
    // than later as a strange run.
    const auto bytes = site_kml(plots);
    const auto sha = crypto::sha256_hex(bytes);
    const auto up =
        data_of(post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", bytes.size()}}, h), 200);
    EXPECT_EQ(testkit::put_object(up["uploadUrl"], bytes, "application/vnd.google-earth.kmz")->status, 200);
    const auto project = data_of(
        post("/v2/projects", {{"name", "Site"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}, h), 201);
    const std::string id = project["id"];
    const auto parsed = data_of(post("/v2/projects/" + id + "/parse-kmz", json::object(), h), 200);
    // Every rectangle must come back as a boundary, since the tests address plots by their place
    // in `plots`.
    EXPECT_EQ(parsed["boundaries"].size(), plots.size());
    return id;
  }

  // Leaves the status to the caller, because the same request is answered 201 when it makes a run
  // and 200 when its key is replayed. `params` is sent twice: once to be checked and completed,
  // once as the snapshot that must come back as sent.
  httplib::Result create(const std::string& project, const json& params, const std::string& key,
                         const httplib::Headers& h) {
    return post("/v2/projects/" + project + "/runs",
                {{"name", "Layout @ 2026-01-05T10:20:30.123Z"},
                 {"params", params},
                 {"inputsSnapshot", params},
                 {"idempotencyKey", key}},
                h);
  }

  // A fresh key on every call, so each call makes a new run and 201 is the only right answer.
  json create_run(const std::string& project, const json& params = client_params()) {
    return data_of(create(project, params, crypto::uuid_v4(), auth), 201)["run"];
  }

  json get_run(const std::string& project, const std::string& run) {
    return data_of(cloud->client().Get("/v2/projects/" + project + "/runs/" + run, auth), 200);
  }

  // Polls the run (as the client does) until it is final.
  json wait_final(const std::string& project, const std::string& run) {
    // 6000 polls 10 ms apart give a run at least 60 s. When that is not enough the failure is
    // recorded and the last state returned, so that the caller's own checks show how far the run
    // got.
    for (int i = 0; i < 6000; ++i) {
      auto d = get_run(project, run);
      if (d["status"] != "QUEUED" && d["status"] != "RUNNING") return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "run " << run << " did not end";
    return get_run(project, run);
  }

  // Polls until the given slice is final.
  json wait_slice_final(const std::string& project, const std::string& run, int plot) {
    // Answers the whole run as it was in the poll that first saw the slice final, so a caller can
    // compare its other slices and its own status from one moment.
    for (int i = 0; i < 6000; ++i) {
      auto d = get_run(project, run);
      const auto s = d["slices"][plot]["status"];
      if (s != "QUEUED" && s != "RUNNING") return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "plot " << plot << " of run " << run << " did not end";
    return get_run(project, run);
  }

  // Answers the body alone without looking at the status; callers check the bytes, their size or
  // their first characters.
  std::string download(const json& url) { return testkit::get_object(url)->body; }

  // The stored results of single plots of a run (each attempt at a plot has its own).
  std::int64_t plot_objects(const std::string& run) {
    // Counts rows of the blobs table, not files, under the run's "plot-" keys. A query without a
    // row gives -1, which no caller's comparison with 0 accepts as "nothing left".
    return cloud->app().db().with([&](store::Connection& c) {
      auto q = c.prepare("SELECT COUNT(*) FROM blobs WHERE location = ? AND object_key LIKE ?");
      q.bind_all(std::string(blob::projects_location), "runs/" + user.user_id + "/" + run + "/plot-%");
      return q.step() ? q.integer(0) : -1;
    });
  }
};

// Follows one run through its whole life: creation, completion, the stored documents, a cancel
// that comes too late, its place in the project's lists, and deletion. Later checks build on
// earlier ones, such as the run numbers 1, 2 and 3.
TEST_F(Runs, ARunFromCreationToDeletion) {
  const auto project = project_with({small_plot, second_plot}, auth);
  auto params = client_params();
  params.erase("la_radius");  // an older client's parameters lack the later members
  params.erase("optimize_placement");
  const auto created = data_of(create(project, params, crypto::uuid_v4(), auth), 201);
  expect_run(created["run"]);
  EXPECT_EQ(created["run"]["projectId"], project);
  // The service fills the two erased members in `params` with 100 and false, while
  // `inputsSnapshot` still lacks them: it is compared with the reduced object that was sent.
  EXPECT_EQ(created["run"]["params"]["la_radius"], 100);
  EXPECT_EQ(created["run"]["params"]["optimize_placement"], false);
  EXPECT_EQ(created["run"]["inputsSnapshot"], params);
  const auto& upload = created["upload"];
  EXPECT_TRUE(is_url(upload["uploadUrl"])) << upload;
  // Despite its name, `blobUrl` is held to the rule for ids, while `uploadUrl` beside it must be
  // an address.
  EXPECT_TRUE(is_id(upload["blobUrl"]));
  EXPECT_TRUE(is_utc(upload["expiresAt"]) && upload["expiresAt"].get<std::string>().ends_with("Z"));
  EXPECT_EQ(upload["type"], "layout");

  const std::string id = created["run"]["id"];
  // `done` is kept as the reference for the rest of the test: the cancelled answer and the project
  // list are compared with its times.
  const auto done = wait_final(project, id);
  expect_detail(done);
  EXPECT_EQ(done["status"], "DONE");
  EXPECT_EQ(done["number"], 1);
  ASSERT_EQ(done["slices"].size(), 2u);
  for (const auto& s : done["slices"]) {
    EXPECT_EQ(s["status"], "DONE");
    EXPECT_TRUE(is_utc(s["startedAt"]) && is_utc(s["completedAt"]));
  }
  EXPECT_TRUE(done["energyResultBlobUrl"].is_null());
  EXPECT_TRUE(done["weatherCsvDownloadUrl"].is_null());

  // The result document lists the plots in plot order; the thumbnail is a PNG.
  const auto document = json::parse(download(done["layoutResultBlobUrl"]));
  ASSERT_TRUE(document.is_array());
  ASSERT_EQ(document.size(), 2u);
  EXPECT_EQ(document[0]["boundary_name"], "Plot A");
  EXPECT_EQ(document[1]["boundary_name"], "Plot B");
  EXPECT_GT(document[0]["placed_tables"].size(), 0u);
  // Numbered across the plant: the second plot's ICRs, inverters and arresters follow the first's.
  for (const char* list : {"placed_icrs", "placed_string_inverters", "placed_las"}) {
    // Both lists must hold something, otherwise the `[0]` and the comparison on the next line
    // would read an element that is not there.
    ASSERT_FALSE(document[0][list].empty() || document[1][list].empty()) << list;
    // Numbers start at 1 and run on from plot to plot: with 3 entries in Plot A's list, the first
    // entry of Plot B's must be number 4.
    EXPECT_EQ(document[1][list][0]["index"], document[0][list].size() + 1) << list;
  }
  ASSERT_TRUE(is_url(done["thumbnailBlobUrl"]));
  // The hex escape ends after 89 because P is not a hexadecimal digit, so the text is the byte
  // 0x89 followed by "PNG", the first four bytes of every PNG.
  EXPECT_TRUE(download(done["thumbnailBlobUrl"]).starts_with("\x89PNG"));
  // The exports, in the program's order, each as large as it says: the drawings in
  // `exportsBlobUrls`, the bill of quantities in `quantityExportsBlobUrls`.
  struct Export {
    const char* kind;
    const char* content_type;
    // The first bytes tell the real format apart from the declared one. KMZ and XLSX are both ZIP
    // archives, hence the same "PK"; for the CSV it is the header row.
    const char* starts;
  };
  const struct {
    const char* member;
    std::vector<Export> exports;
  } lists[] = {
      {"exportsBlobUrls",
       {{"kmz", "application/vnd.google-earth.kmz", "PK"},
        {"pdf", "application/pdf", "%PDF"},
        {"dxf", "image/vnd.dxf", "999"}}},
      {"quantityExportsBlobUrls",
       {{"quantities_xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "PK"},
        {"quantities_csv", "text/csv", "scope,item,detail,quantity,unit"}}}};
  for (const auto& list : lists) {
    const auto& offered = done[list.member];
    // The exact count also proves that no energy export is listed for this run, and it keeps
    // `offered[i]` below within range.
    ASSERT_EQ(offered.size(), list.exports.size()) << list.member << ": " << offered;
    for (std::size_t i = 0; i < list.exports.size(); ++i) {
      const auto& e = offered[i];
      const auto& want = list.exports[i];
      EXPECT_EQ(e["kind"], want.kind);
      EXPECT_EQ(e["contentType"], want.content_type);
      const auto bytes = download(e["url"]);
      // The size in the answer has to match the bytes actually served, not merely be positive as
      // `expect_detail` demands.
      EXPECT_EQ(bytes.size(), e["sizeBytes"].get<std::size_t>()) << want.kind;
      EXPECT_TRUE(bytes.starts_with(want.starts)) << want.kind;
    }
  }
  // The plots' intermediate results are gone once joined.
  EXPECT_EQ(plot_objects(id), 0);

  // A final run is answered unchanged by a cancel.
  const auto after_cancel =
      data_of(post("/v2/projects/" + project + "/runs/" + id + "/cancel", json::object(), auth), 200);
  EXPECT_EQ(after_cancel["status"], "DONE");
  EXPECT_EQ(after_cancel["allSlicesCompletedAt"], done["allSlicesCompletedAt"]);
  EXPECT_TRUE(after_cancel["cancelledAt"].is_null());

  // The project shows its runs, newest first, numbered in order.
  const auto second = create_run(project);
  EXPECT_EQ(second["number"], 2);
  // The second run has to be final too, since both summaries below are checked for DONE, a
  // thumbnail and a completion time.
  wait_final(project, second["id"]);
  const auto detail = data_of(cloud->client().Get("/v2/projects/" + project, auth), 200);
  ASSERT_EQ(detail["runs"].size(), 2u);
  EXPECT_EQ(detail["runs"][0]["id"], second["id"]);
  EXPECT_EQ(detail["runs"][1]["id"], id);
  for (const auto& summary : detail["runs"]) {
    EXPECT_TRUE(is_id(summary["id"]) && is_utc(summary["createdAt"]) && summary["status"] == "DONE")
        << summary;
    EXPECT_TRUE(is_url(summary["thumbnailBlobUrl"]));
    EXPECT_TRUE(is_utc(summary["allSlicesCompletedAt"]));
  }
  auto list = data_of(cloud->client().Get("/v2/projects", auth), 200);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["runsCount"], 2);
  // `lastRunAt` is the time the newest run was created, not the time it ended.
  EXPECT_EQ(list[0]["lastRunAt"], second["createdAt"]);
  EXPECT_TRUE(is_url(list[0]["mostRecentRunThumbnailBlobUrl"]));

  // Deleting hides the run everywhere; its number is not given again.
  EXPECT_EQ(cloud->client()
                .Delete("/v2/projects/" + project + "/runs/" + second["id"].get<std::string>(), auth)
                ->status,
            204);
  EXPECT_EQ(cloud->client()
                .Get("/v2/projects/" + project + "/runs/" + second["id"].get<std::string>(), auth)
                ->status,
            404);
  list = data_of(cloud->client().Get("/v2/projects", auth), 200);
  // With the second run gone, the count falls to 1 and `lastRunAt` goes back to the creation time
  // of the first: both are worked out over live runs only.
  EXPECT_EQ(list[0]["runsCount"], 1);
  EXPECT_EQ(list[0]["lastRunAt"], done["createdAt"]);
  EXPECT_EQ(data_of(cloud->client().Get("/v2/projects/" + project, auth), 200)["runs"].size(), 1u);
  // Only one live run is left, numbered 1, yet the next is 3. Numbers therefore cannot come from a
  // count or a maximum over live runs.
  EXPECT_EQ(create_run(project)["number"], 3);
}

TEST_F(Runs, TheSameIdempotencyKeyAnswersTheSameRun) {
  const auto project = project_with({small_plot}, auth);
  const auto other_project = project_with({small_plot}, auth);
  const auto key = crypto::uuid_v4();

  // Retries of one request, some at the same moment.
  std::vector<json> answers(4);
  // Each thread writes only its own element of a vector that is not resized meanwhile, so no lock
  // is needed. The elements may be read once every thread is joined.
  std::vector<std::thread> senders;
  for (auto& a : answers)
    senders.emplace_back([&] {
      // The status is not checked on the threads: among simultaneous senders it is open which one
      // makes the run and gets 201. A lost response becomes a null json and shows up in the
      // comparison of ids.
      auto r = create(project, client_params(), key, auth);
      a = r ? json::parse(r->body, nullptr, false) : json();
    });
  for (auto& t : senders) t.join();
  const auto first = answers[0]["data"]["run"]["id"];
  ASSERT_TRUE(is_id(first)) << answers[0];
  for (const auto& a : answers) EXPECT_EQ(a["data"]["run"]["id"], first) << a;
  // A replay is answered 200, not 201, with the run that already exists.
  EXPECT_EQ(data_of(create(project, client_params(), key, auth), 200)["run"]["id"], first);
  EXPECT_EQ(data_of(cloud->client().Get("/v2/projects/" + project, auth), 200)["runs"].size(), 1u);

  // The key belongs to one user's one project.
  EXPECT_NE(data_of(create(other_project, client_params(), key, auth), 201)["run"]["id"], first);
  EXPECT_NE(data_of(create(project, client_params(), crypto::uuid_v4(), auth), 201)["run"]["id"], first);
  // Two, not three: the first run and the one under the new key. The run made with the old key in
  // the other project is counted there.
  EXPECT_EQ(data_of(cloud->client().Get("/v2/projects/" + project, auth), 200)["runs"].size(), 2u);

  // Only live runs are replayed: once deleted, the key makes a new run, which the key then replays.
  const std::string deleted = first;
  EXPECT_EQ(cloud->client().Delete("/v2/projects/" + project + "/runs/" + deleted, auth)->status, 204);
  const auto again = data_of(create(project, client_params(), key, auth), 201)["run"]["id"];
  EXPECT_NE(again, deleted);
  EXPECT_EQ(cloud->client().Get("/v2/projects/" + project + "/runs/" + deleted, auth)->status, 404);
  EXPECT_EQ(data_of(create(project, client_params(), key, auth), 200)["run"]["id"], again);
}

TEST_F(Runs, RefusedBodiesNameTheMember) {
  const auto project = project_with({small_plot}, auth);
  // `member` is the path that the refusal has to mention, and `spoil` makes the one change to an
  // otherwise valid body.
  struct Case {
    std::string member;
    std::function<void(json&)> spoil;
  };
  const std::vector<Case> cases = {
      {"params.module.length", [](json& b) { b["params"]["module"]["length"] = 3.01; }},
      {"params.table.rows_per_table", [](json& b) { b["params"]["table"]["rows_per_table"] = 2.5; }},
      {"params.design_type", [](json& b) { b["params"]["design_type"] = "carport"; }},
      {"params.la_radius", [](json& b) { b["params"]["la_radius"] = 5; }},
      {"params.perimeter_road_width", [](json& b) { b["params"].erase("perimeter_road_width"); }},
      {"params", [](json& b) { b["params"] = "fixed_tilt"; }},
      {"name", [](json& b) { b["name"] = ""; }},
      {"name", [](json& b) { b["name"] = std::string(201, 'n'); }},
      {"idempotencyKey", [](json& b) { b.erase("idempotencyKey"); }},
      {"idempotencyKey", [](json& b) { b["idempotencyKey"] = ""; }},
  };
  for (const auto& c : cases) {
    // Built anew for every case, so one case's damage does not carry over, and with a fresh key,
    // so that no earlier request can be replayed.
    json body = {{"name", "Layout"},
                 {"params", client_params()},
                 {"inputsSnapshot", nullptr},
                 {"idempotencyKey", crypto::uuid_v4()}};
    c.spoil(body);
    const auto answer = body_of(post("/v2/projects/" + project + "/runs", body, auth), 400);
    EXPECT_EQ(answer["error"]["code"], "VALIDATION_ERROR") << c.member;
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(c.member), std::string::npos)
        << c.member << ": " << answer["error"]["message"];
  }
  // Each of these bodies was refused before a run was stored, so the project still has none.
  EXPECT_EQ(data_of(cloud->client().Get("/v2/projects/" + project, auth), 200)["runs"].size(), 0u);
}

TEST_F(Runs, AnotherUsersRunIsNotFound) {
  const auto project = project_with({small_plot}, auth);
  const std::string run = create_run(project)["id"];
  const auto other = TestCloud::bearer(cloud->token_for(cloud->add_user("someone-else@example.com")));
  const std::string base = "/v2/projects/" + project + "/runs";

  // The answer is 404 with the same code for every operation, so it does not reveal to another
  // user that the run or the project exists. A refusal with another status would fail here.
  auto expect_not_found = [](const httplib::Result& r) {
    const auto b = body_of(r, 404);
    EXPECT_EQ(b["error"]["code"], "NOT_FOUND") << b;
  };
  expect_not_found(cloud->client().Get(base + "/" + run, other));
  expect_not_found(post(base + "/" + run + "/cancel", json::object(), other));
  expect_not_found(cloud->client().Delete(base + "/" + run, other));
  expect_not_found(create(project, client_params(), crypto::uuid_v4(), other));
  // The owner's run is untouched.
  EXPECT_NE(wait_final(project, run)["status"], "CANCELLED");
}

// The gate makes the moment of the cancel certain: the first plot is finished and the second is in
// the middle of its computation.
TEST_F(Runs, CancellingMidRunKeepsFinishedPlotsAndWritesNoResult) {
  // Plot indexes start at 0, so this holds the second plot. The checkpoint is set before the run
  // is created, or the plot could be past it already.
  auto gate = std::make_shared<Gate>(1);
  executor().set_checkpoint(through(gate));
  const auto project = project_with({small_plot, second_plot}, auth);
  const std::string run = create_run(project)["id"];

  gate->wait_entered();  // plot 2 is being computed and held
  // That the second plot has reached the gate does not say that the first is done, so this waits
  // for it separately.
  const auto running = wait_slice_final(project, run, 0);
  EXPECT_EQ(running["status"], "RUNNING");
  EXPECT_EQ(running["slices"][0]["status"], "DONE");
  EXPECT_EQ(running["slices"][1]["status"], "RUNNING");

  const auto cancelled =
      data_of(post("/v2/projects/" + project + "/runs/" + run + "/cancel", json::object(), auth), 200);
  // Released only after the cancel has been answered; the other way round the plot could finish
  // first and the run would no longer be active.
  gate->release();
  expect_detail(cancelled);
  EXPECT_EQ(cancelled["status"], "CANCELLED");
  EXPECT_TRUE(is_utc(cancelled["cancelledAt"]));
  EXPECT_EQ(cancelled["slices"][0]["status"], "DONE");
  EXPECT_EQ(cancelled["slices"][1]["status"], "CANCELLED");

  // No result and no leftover plot result in the object store.
  const std::string prefix = "runs/" + user.user_id + "/" + run + "/";
  for (const char* name : {"layout-result.json", "thumbnail.png"})
    EXPECT_FALSE(cloud->app().objects().stat(blob::projects_location, prefix + name)) << name;
  // This covers the first plot as well: its slice stays DONE, but its stored result is removed,
  // since no join will ever read it.
  EXPECT_EQ(plot_objects(run), 0);

  // The workers go on with the next run.
  executor().set_checkpoint({});
  EXPECT_EQ(wait_final(project, create_run(project)["id"])["status"], "DONE");
  // Read again after another run has gone all the way through: the computation let go after the
  // cancel must not have changed the cancelled run or its slice.
  const auto later = get_run(project, run);
  EXPECT_EQ(later["status"], "CANCELLED");
  EXPECT_EQ(later["slices"][1]["status"], "CANCELLED");
  EXPECT_TRUE(later["layoutResultBlobUrl"].is_null());
}

TEST_F(Runs, FailedPlotsAreReportedPlotByPlot) {
  // One plot that holds tables and one that cannot: a partial result.
  const auto mixed = project_with({small_plot, {"Plot B", 400, 0, 20, 20}}, auth);
  // One plot laid out is enough for the run to be DONE; the failure shows only on its own slice.
  const auto partial = wait_final(mixed, create_run(mixed)["id"]);
  expect_detail(partial);
  EXPECT_EQ(partial["status"], "DONE");
  EXPECT_EQ(partial["slices"][0]["status"], "DONE");
  EXPECT_EQ(partial["slices"][1]["status"], "FAILED");
  const auto document = json::parse(download(partial["layoutResultBlobUrl"]));
  // The document holds only the plots that were laid out, so a place in it is not a plot index
  // once a plot has failed.
  ASSERT_EQ(document.size(), 1u);
  EXPECT_EQ(document[0]["boundary_name"], "Plot A");

  // Every plot failing fails the run with a reason a user can act on.
  const auto hopeless = project_with({tiny_plot}, auth);
  const auto failed = wait_final(hopeless, create_run(hopeless)["id"]);
  expect_detail(failed);
  EXPECT_EQ(failed["status"], "FAILED");
  // The run's reason begins with the name of the plot, so a user can tell which one to change.
  EXPECT_EQ(failed["failureReason"], "Plot 1: no table fits inside the boundary after a 6 m perimeter road");
  EXPECT_EQ(failed["slices"][0]["status"], "FAILED");
  EXPECT_TRUE(failed["thumbnailBlobUrl"].is_null());
}

TEST_F(Runs, ARestartTakesUpTheActiveRun) {
  const auto dir = std::filesystem::temp_directory_path() / ("tx-runs-restart-" + crypto::uuid_v4());
  // The restarted cloud keeps the first one's tables and objects, wherever they are.
  std::optional<server::Config> first;
  // Used for both starts. `first` is captured by reference and is empty on the first start, which
  // then takes the test cloud's own settings; the second start copies the database and object
  // settings that the first one ended up with.
  auto in_dir = [dir, &first](server::Config& c) {
    c.data_dir = dir;
    if (!first) return;
    c.database = first->database;
    c.objects = first->objects;
    c.s3_endpoint = first->s3_endpoint;
    c.s3_credentials_file = first->s3_credentials_file;
  };
  stop();
  // Cleared here because the coming cloud has other tables. Before the restart below it is left as
  // it is: the same user has to find the run again.
  user = {};
  start(in_dir);
  first = cloud->app().config();

  auto gate = std::make_shared<Gate>(1);
  executor().set_checkpoint(through(gate));
  const auto project = project_with({small_plot, second_plot}, auth);
  const std::string run = create_run(project)["id"];
  gate->wait_entered();
  const auto before = wait_slice_final(project, run, 0);
  ASSERT_EQ(before["slices"][0]["status"], "DONE");
  ASSERT_EQ(before["slices"][1]["status"], "RUNNING");

  // The held plot is not released. The stop request alone ends the wait in the gate, which leaves
  // the slice unfinished for the next server.
  stop();  // stops mid-computation of plot 2
  // The new cloud gets no checkpoint, so this time the second plot is computed to its end.
  start(in_dir);
  const auto after = wait_final(project, run);
  expect_detail(after);
  EXPECT_EQ(after["status"], "DONE");
  EXPECT_EQ(after["number"], 1);
  EXPECT_EQ(after["slices"][1]["status"], "DONE");
  // The plot finished before the restart is not computed again.
  EXPECT_EQ(after["slices"][0]["startedAt"], before["slices"][0]["startedAt"]);
  EXPECT_EQ(after["slices"][0]["completedAt"], before["slices"][0]["completedAt"]);
  EXPECT_EQ(json::parse(download(after["layoutResultBlobUrl"])).size(), 2u);

  stop();
  // With an error code the removal reports trouble instead of throwing, so a leftover folder
  // cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Time is passed into the store by its callers, so leases run out here without any sleeping. The
// three parts check the same rules for a slice, for a join and for leases given up or cancelled.
TEST_F(Runs, ALeaseThatRanOutIsTakenUpAndItsFormerHolderStoresNothing) {
  stop();
  user = {};
  start([](server::Config& c) { c.run_workers = 0; });  // nothing computes here: the test claims by hand
  // Works on the tables of the running server, so what is claimed by hand here can be read back
  // through the API.
  runs::RunStore store(cloud->app().db());
  const auto project = project_with({small_plot}, auth);
  const std::string run = create_run(project)["id"];
  const std::string now = "2026-01-05T10:20:30.123Z";
  const std::int64_t t = 1'000'000;  // the claimers' clock, in milliseconds

  // While A's lease holds (and A renews it) nobody else gets the slice; once it ran out, B does.
  const auto a = store.claim_slice({"a", t, t + 100}, now);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->attempt, 1);
  EXPECT_FALSE(store.claim_slice({"b", t + 50, t + 150}, now));
  EXPECT_TRUE(store.renew_slice(a->slice_id, a->lease_token, t + 200));
  EXPECT_FALSE(store.claim_slice({"b", t + 150, t + 250}, now));
  // At t + 150 the only slice is RUNNING under a lease that still holds, so nothing waits; at t +
  // 201 the clock has passed t + 200 and the slice counts as work again.
  EXPECT_FALSE(store.work_waiting(t + 150));
  EXPECT_TRUE(store.work_waiting(t + 201));
  const auto b = store.claim_slice({"b", t + 201, t + 301}, now);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->slice_id, a->slice_id);
  // The second claim of the same slice raises the attempt to 2 and gives a new token. The token,
  // not the slice id, tells the two claims apart from here on.
  EXPECT_EQ(b->attempt, 2);
  EXPECT_NE(b->lease_token, a->lease_token);
  // A can neither renew nor store; B stores once.
  EXPECT_FALSE(store.renew_slice(a->slice_id, a->lease_token, t + 400));
  EXPECT_FALSE(store.slice_held(a->slice_id, a->lease_token));
  EXPECT_TRUE(store.slice_held(b->slice_id, b->lease_token));
  EXPECT_FALSE(store.finish_slice_done(a->slice_id, a->lease_token, "plot-a", now));
  EXPECT_FALSE(store.finish_slice_failed(a->slice_id, a->lease_token, "no", now));
  EXPECT_TRUE(store.finish_slice_done(b->slice_id, b->lease_token, "plot-b", now));
  // The token is still B's, but the slice is no longer RUNNING, so a repeated finish is refused
  // and cannot overwrite the first.
  EXPECT_FALSE(store.finish_slice_done(b->slice_id, b->lease_token, "plot-b", now));

  // The join, the same way.
  const auto ja = store.claim_join({"a", t, t + 100});
  ASSERT_TRUE(ja);
  ASSERT_EQ(ja->slices.size(), 1u);
  // The join reads what B stored; A's refused "plot-a" has left no trace.
  EXPECT_EQ(ja->slices[0].result_key, "plot-b");
  EXPECT_FALSE(store.claim_join({"b", t + 50, t + 150}));
  const auto jb = store.claim_join({"b", t + 101, t + 201});
  ASSERT_TRUE(jb);
  EXPECT_FALSE(store.renew_join(run, ja->lease_token, t + 400));
  EXPECT_FALSE(store.join_held(run, ja->lease_token));
  EXPECT_TRUE(store.join_held(run, jb->lease_token));
  EXPECT_FALSE(store.finish_run_done(run, ja->lease_token, "result-a", std::nullopt, json::array(), now));
  EXPECT_FALSE(store.finish_run_failed(run, ja->lease_token, "no", now));
  EXPECT_TRUE(store.finish_run_done(run, jb->lease_token, "result-b", std::nullopt, json::array(), now));
  EXPECT_EQ(get_run(project, run)["status"], "DONE");

  // A server restarted on the same host gives its own leases back at once, and nobody else's.
  const std::string second = create_run(project)["id"];
  // This lease would run for 1,000,000 ms, so a claim at t + 1 can succeed only if the lease was
  // given up. Giving up those of "another" must not touch it.
  const auto held = store.claim_slice({"server", t, t + 1'000'000}, now);
  ASSERT_TRUE(held);
  store.release_leases("another");
  EXPECT_FALSE(store.claim_slice({"c", t + 1, t + 101}, now));
  store.release_leases("server");
  // The claim succeeds long before the lease would have run out, and takes the very slice that was
  // given back.
  const auto again = store.claim_slice({"c", t + 1, t + 101}, now);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->slice_id, held->slice_id);

  // A cancel ends the lease: its holder's next check or renewal fails (how a computation in
  // another process learns of it) and it stores nothing.
  ASSERT_EQ(post("/v2/projects/" + project + "/runs/" + second + "/cancel", json::object(), auth)->status,
            200);
  EXPECT_FALSE(store.slice_held(again->slice_id, again->lease_token));
  EXPECT_FALSE(store.renew_slice(again->slice_id, again->lease_token, t + 200));
  EXPECT_FALSE(store.finish_slice_done(again->slice_id, again->lease_token, "plot-c", now));
  // All slices of the cancelled run are final, but the run itself is no longer active, and the
  // first run is DONE: there is nothing to join.
  EXPECT_FALSE(store.claim_join({"c", t + 1, t + 101}));
}

// One server that computes nothing and two worker processes sharing its data directory; one
// worker is killed while it computes.
TEST_F(Runs, TwoWorkerProcessesComputeEveryRunOnceThoughOneIsKilled) {
  using namespace std::chrono_literals;
  const auto dir = std::filesystem::temp_directory_path() / ("tx-runs-workers-" + crypto::uuid_v4());
  stop();
  user = {};
  start([dir](server::Config& c) {
    c.data_dir = dir;
    c.run_workers = 0;
  });
  // On SQLite the workers share the server's data directory; with PostgreSQL (the test clouds'
  // tables there) each has its own and is given the database and the server's object folder,
  // as a worker on another machine would be.
  const auto& database = cloud->app().config().database;
  // Each worker computes one plot at a time, so with sixteen plots waiting both have work. The
  // arguments are put together from the server's own settings, so the same test runs on either
  // database and either object store.
  auto worker = [&](const std::string& name) {
    std::vector<std::string> args{"worker", "--run-workers", "1", "--pvgis-url", "", "--nasa-power-url", ""};
    if (database.empty())
      args.insert(args.end(), {"--data", dir.string()});
    else
      args.insert(args.end(), {"--data", (dir / name).string(), "--database", database});
    // Objects: the server's folder, or the same S3 bucket.
    const auto& config = cloud->app().config();
    if (!database.empty() && config.objects.empty())
      args.insert(args.end(), {"--blobs", (dir / "objects").string()});
    if (!config.objects.empty())
      args.insert(args.end(), {"--objects", config.objects, "--s3-endpoint", config.s3_endpoint,
                               "--s3-credentials", config.s3_credentials_file.string()});
    // The lease lasts only 1.5 s, so the killed worker's work is free again soon and the test need
    // not wait long for it. Each worker writes its own log, which is searched below.
    return std::make_unique<testkit::WorkerProcess>(
        TESSARAY_CLOUD_EXE, args, std::vector<std::string>{"TESSARAY_CLOUD_RUN_LEASE_MS=1500"},
        dir / (name + ".log"));
  };
  auto a = worker("a");
  auto b = worker("b");
  // Answers the first column of every row as text, which is why the queries for counts cast them
  // to TEXT and put the state into the same column.
  auto query = [&](const std::string& sql, const auto&... values) {
    return cloud->app().db().with([&](store::Connection& c) {
      auto q = c.prepare(sql);
      q.bind_all(values...);
      std::vector<std::string> out;
      while (q.step()) out.push_back(q.text(0));
      return out;
    });
  };

  const auto project = project_with({small_plot, second_plot}, auth);
  std::vector<std::string> burst;
  // Eight runs of two plots each: sixteen slices and eight joins, enough that worker A is likely
  // to be caught holding one of them.
  for (int i = 0; i < 8; ++i) burst.push_back(create_run(project)["id"]);

  // Worker A is killed while it holds work: frozen first, so that what it holds is known.
  const auto a_leases = "%:" + std::to_string(a->pid());
  std::vector<std::string> slices_held, joins_held;
  // Up to 600 rounds with a pause of 50 ms, so about 30 s. In each the worker is frozen, looked at
  // and, if it holds nothing, let go on; when it does hold something the loop ends with the worker
  // still frozen.
  for (int i = 0; i < 600; ++i) {
    ::kill(a->pid(), SIGSTOP);
    slices_held =
        query("SELECT id FROM run_slices WHERE status = 'RUNNING' AND lease_owner LIKE ?", a_leases);
    // A worker may be caught between its plots while it joins a run, so joins count as held work
    // just like slices.
    joins_held =
        query("SELECT id FROM runs WHERE status = 'RUNNING' AND joining = 1 AND join_owner LIKE ?", a_leases);
    if (!slices_held.empty() || !joins_held.empty()) break;
    ::kill(a->pid(), SIGCONT);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(slices_held.empty() && joins_held.empty()) << "worker A held no work within 30 s:\n"
                                                          << a->log();
  // SIGKILL also ends a frozen process. The expected value follows the shell's convention of 128
  // plus the signal number, 128 + 9 = 137.
  EXPECT_EQ(a->stop(SIGKILL, 10s), 128 + SIGKILL);

  for (const auto& id : burst) {
    const auto done = wait_final(project, id);
    EXPECT_EQ(done["status"], "DONE") << done;
    for (const auto& s : done["slices"]) EXPECT_EQ(s["status"], "DONE") << done;
  }
  // Each run was joined and stored once, by one of the workers. A worker logs the join just after
  // it stored the run: give its log a moment to catch up with the state the test saw.
  auto logs = a->log() + b->log();
  // At most 100 pauses of 100 ms, so about 10 s, and it ends early once every run's line is there.
  // The lines are counted afterwards, so a log still lacking one fails there.
  for (int i = 0;
       i < 100 && !std::ranges::all_of(burst,
                                       [&](const std::string& id) {
                                         return logs.find("run " + id + " joined") != std::string::npos;
                                       });
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    logs = a->log() + b->log();
  }
  for (const auto& id : burst) {
    // Counts every occurrence in both logs together, so a run joined by each of the two workers
    // gives 2 and fails.
    std::size_t joined = 0;
    for (auto at = logs.find("run " + id + " joined"); at != std::string::npos;
         at = logs.find("run " + id + " joined", at + 1))
      ++joined;
    EXPECT_EQ(joined, 1u) << "run " << id << "\n" << logs;
    // Nothing is left of single plots, not even a result the killed worker stored unrecorded.
    EXPECT_EQ(plot_objects(id), 0) << id;
  }
  // What A held was taken up by B: claimed twice, finished once.
  for (const auto& id : slices_held)
    EXPECT_EQ(query("SELECT CAST(attempts AS TEXT) || ' ' || status FROM run_slices WHERE id = ?", id),
              std::vector<std::string>{"2 DONE"});
  // "2 DONE" means claimed by A, claimed once more after the lease ran out, and then finished.
  for (const auto& id : joins_held)
    EXPECT_EQ(query("SELECT CAST(join_attempts AS TEXT) || ' ' || status FROM runs WHERE id = ?", id),
              std::vector<std::string>{"2 DONE"});

  // A cancel reaches the computation in the worker process through its lease: the worker stops
  // (the plot takes seconds; the lease is checked every 500 ms) and stores nothing.
  const auto large = project_with({{"Plot L", 0, 0, 2500, 2500}}, auth);
  const std::string cancelled = create_run(large)["id"];
  const auto b_leases = "%:" + std::to_string(b->pid());
  std::vector<std::string> computing;
  // 600 tries 20 ms apart give about 12 s. The cancel may be sent only once the worker is really
  // computing, or it would merely empty the queue and test nothing about leases.
  for (int i = 0; i < 600 && computing.empty(); ++i) {
    computing =
        query("SELECT id FROM run_slices WHERE status = 'RUNNING' AND run_id = ? AND lease_owner LIKE ?",
              cancelled, b_leases);
    if (computing.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(computing.size(), 1u) << "worker B did not take up the large plot within 12 s:\n" << b->log();
  EXPECT_EQ(data_of(post("/v2/projects/" + large + "/runs/" + cancelled + "/cancel", json::object(), auth),
                    200)["status"],
            "CANCELLED");
  // The text must match the worker's log line word for word; changing that line means changing it
  // here.
  const auto noticed = "lease of slice " + computing[0] + " is no longer held";
  for (int i = 0; i < 500 && b->log().find(noticed) == std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_NE(b->log().find(noticed), std::string::npos) << "worker B did not notice the cancel within 10 s:\n"
                                                       << b->log();
  EXPECT_EQ(plot_objects(cancelled), 0);

  // SIGTERM stops a worker cleanly.
  EXPECT_EQ(b->stop(SIGTERM, 10s), 0) << b->log();
  EXPECT_NE(b->log().find("stopping on signal"), std::string::npos) << b->log();

  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(Runs, ARunSizesItsStringsWithTheVoltagesOfItsChosenFiles) {
  // Finds the id by the model's name, so the test does not depend on ids in the catalogue. ASSERT
  // cannot be used in a function that returns a value, so a missing model is recorded as a failure
  // and an empty id returned.
  auto id_of = [&](const char* kind, const char* model) {
    for (const auto& f : data_of(cloud->client().Get(std::string("/v2/hardware/") + kind, auth), 200))
      if (f["model"] == model) return f["id"].get<std::string>();
    ADD_FAILURE() << "no catalogue file " << model;
    return std::string();
  };
  const auto project = project_with({small_plot, second_plot}, auth);
  auto params = client_params();
  params["module_file_id"] = id_of("modules", "Bifacial 580 Wp");
  params["inverter_file_id"] = id_of("inverters", "String 320 kW");
  params["electrical"] = {{"module", {{"voc_v", 10}, {"vmp_v", 8}}}};  // the client's own is replaced
  const auto run = data_of(create(project, params, crypto::uuid_v4(), auth), 201)["run"];
  const json& electrical = run["params"]["electrical"];
  EXPECT_EQ(electrical["module"]["name"], "Tessaray Generic Bifacial 580 Wp");
  EXPECT_EQ(electrical["module"]["voc_v"], 52.1);
  // The file's coefficient of -0.15 V per degree is given as a percentage of the 52.1 V
  // open-circuit voltage: 0.15 / 52.1 is 0.288 percent per degree.
  EXPECT_NEAR(electrical["module"]["beta_voc_pct_per_c"].get<double>(), -150.0 / 521.0, 1e-6);
  EXPECT_EQ(electrical["inverter"]["vdc_max_v"], 1650.0);

  // Without weather the default temperatures: 28 modules reach 28 · 52.1 · (1 + 0.00288 · 35) V.
  const auto done = wait_final(project, run["id"]);
  ASSERT_EQ(done["status"], "DONE");
  const auto document = json::parse(download(done["layoutResultBlobUrl"]));
  for (const auto& plot : document) {
    const json& s = plot["string_sizing"];
    EXPECT_EQ(s["status"], "limits_broken") << s;
    EXPECT_EQ(s["temperature_source"], "default");
    // From 25 down to -10 degrees is 35 degrees, so a module reaches 52.1 + 0.15 · 35 = 57.35 V.
    // 1,500 / 57.35 is 26.2, rounded down to 26, while 28 modules reach 1,605.8 V. The module's
    // 1,500 V limit decides, being below the inverter's 1,650 V.
    EXPECT_EQ(s["max_modules_per_string"], 26);
    EXPECT_EQ(s["broken"][0]["message"],
              "Strings of 28 modules reach 1,606 V at \u221210 \u00b0C, above the module's 1,500 V");
  }
  // The bill of quantities names the files' models.
  std::string csv;
  for (const auto& e : done["quantityExportsBlobUrls"])
    if (e["kind"] == "quantities_csv") csv = download(e["url"]);
  EXPECT_NE(csv.find("Plant,Modules,Tessaray Generic Bifacial 580 Wp,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Plant,String inverters,Tessaray Generic String 320 kW,"), std::string::npos) << csv;

  // A run without files says what the check needs.
  const auto bare = wait_final(project, create_run(project)["id"]);
  // The sizing is still present on each plot when no files were chosen; its status names what is
  // missing.
  EXPECT_EQ(json::parse(download(bare["layoutResultBlobUrl"]))[0]["string_sizing"]["status"],
            "no_module_file");
}

TEST_F(Runs, ARunKeepsItsOwnCopyOfTheProjectsWeatherFile) {
  const auto project = project_with({small_plot}, auth);
  const std::string first = "time,ghi\n2023-06-21 10:00,800\n2023-06-21 11:00,850\n";
  // Used for the first file and for its replacement alike; both are answered 201.
  auto upload = [&](const std::string& text, const std::string& name) {
    httplib::MultipartFormDataItems form = {{"file", text, name, "text/csv"}};
    return data_of(cloud->client().Post("/v2/projects/" + project + "/weather", auth, form), 201);
  };
  upload(first, "first.csv");

  // Whatever the client names as the run's weather file is replaced by the service's copy.
  auto params = client_params();
  // The client asks for a file as its source and names a foreign address for it. The request is
  // accepted, but the address must not survive.
  params["energy"]["weather_source"] = "pvgis_file";
  params["energy"]["weather_csv_blob_url"] = "http://elsewhere.example/someone-elses.csv";
  const auto run = data_of(create(project, params, crypto::uuid_v4(), auth), 201)["run"];
  const auto& energy = run["params"]["energy"];
  ASSERT_TRUE(energy["weather_csv_blob_url"].is_string());
  EXPECT_NE(energy["weather_csv_blob_url"], "http://elsewhere.example/someone-elses.csv");
  EXPECT_EQ(energy["weather_csv_metadata"]["fileName"], "first.csv");
  EXPECT_EQ(energy["weather_csv_metadata"]["blobUrl"], energy["weather_csv_blob_url"]);

  // Replacing or removing the project's file later does not touch the run's copy.
  upload("time,ghi\n2023-06-21 10:00,1\n", "second.csv");
  EXPECT_EQ(cloud->client().Delete("/v2/projects/" + project + "/weather", auth)->status, 204);
  const auto detail = get_run(project, run["id"]);
  ASSERT_TRUE(is_url(detail["weatherCsvDownloadUrl"])) << detail;
  // Byte for byte the first file, although the project's own was replaced and then deleted: the
  // run holds a copy, not a reference to the project's file.
  EXPECT_EQ(download(detail["weatherCsvDownloadUrl"]), first);

  // A run on the PVGIS service, or without a project file, names no weather file.
  const auto plain = create_run(project);
  // (a const json's operator[] on a missing member is undefined: the run's params may have no "energy")
  EXPECT_FALSE(plain["params"].value("energy", json::object()).contains("weather_csv_blob_url"));
  EXPECT_TRUE(get_run(project, plain["id"])["weatherCsvDownloadUrl"].is_null());

  // The energy step runs at the join on the run's copy; the run without weather is done without it.
  const auto done = wait_final(project, run["id"]);
  ASSERT_EQ(done["status"], "DONE");
  ASSERT_TRUE(is_url(done["energyResultBlobUrl"])) << done;
  const auto result = json::parse(download(done["energyResultBlobUrl"]));
  for (const char* k :
       {"plant_capacity_kwp", "irradiance_source", "annual_specific_yield_kwh_kwp", "year_1_energy_kwh",
        "lifetime_energy_kwh", "p50_year_1_kwh", "p75_year_1_kwh", "p90_year_1_kwh", "cuf_pct",
        "performance_ratio", "monthly", "yearly_25yr", "site", "per_plot_capacity_kwp"})
    EXPECT_TRUE(result.contains(k)) << k;
  // Weather from an uploaded file is reported as "manual" in the result, whatever the name of the
  // source in the parameters.
  EXPECT_EQ(result["irradiance_source"], "manual");
  EXPECT_GT(result["year_1_energy_kwh"].get<double>(), 0);
  EXPECT_EQ(result["monthly"].size(), 12u);
  EXPECT_EQ(result["yearly_25yr"].size(), 25u);
  json csv_export;
  std::set<std::string> kinds;
  for (const auto& e : done["exportsBlobUrls"]) {
    // `insert` gives false as its second value for a kind already in the set, so an export listed
    // twice is caught.
    EXPECT_TRUE(kinds.insert(e["kind"].get<std::string>()).second) << "listed twice: " << e["kind"];
    if (e["kind"] == "energy_15min_csv") csv_export = e;
  }
  ASSERT_TRUE(csv_export.is_object()) << done["exportsBlobUrls"];
  EXPECT_EQ(csv_export["contentType"], "text/csv");
  const auto csv = download(csv_export["url"]);
  EXPECT_EQ(csv_export["sizeBytes"], csv.size());
  // One header line and a line for each quarter of an hour in a year of 365 days: 1 + 365 · 96 =
  // 35,041. The count is of line breaks, so the last line has to end with one as well.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 35041);

  const auto plain_done = wait_final(project, plain["id"]);
  EXPECT_EQ(plain_done["status"], "DONE");
  EXPECT_TRUE(plain_done["energyResultBlobUrl"].is_null());
  for (const auto& e : plain_done["exportsBlobUrls"]) EXPECT_NE(e["kind"], "energy_15min_csv");
}

TEST_F(Runs, ARunWithoutAWeatherFileGetsATypicalYearFromTheWeatherServices) {
  using namespace weather::online::testing;
  // Both weather services are stood in for by local ones with fixed answers that count their
  // requests. They are declared before the cloud is started with their addresses.
  CannedService pvgis("/api/v5_3/tmy", pvgis_tmy_answer(26.2, 73.1));
  CannedService nasa("/api/temporal/hourly/point", nasa_power_answer(26.2, 73.1, 2023));
  stop();
  user = {};
  start([&](server::Config& c) {
    c.pvgis_url = pvgis.base_url("/api/v5_3");
    c.nasa_power_url = nasa.base_url();
  });
  // Gives null when a DONE run has no energy result, so a comparison with a source's name fails
  // plainly instead of trying to download nothing.
  auto irradiance_of = [&](const json& done) {
    EXPECT_EQ(done["status"], "DONE");
    if (!is_url(done["energyResultBlobUrl"])) return json(nullptr);
    return json::parse(download(done["energyResultBlobUrl"]))["irradiance_source"];
  };

  // PVGIS answers; the second run at the site uses the year kept from the first.
  const auto project = project_with({small_plot}, auth);
  EXPECT_EQ(irradiance_of(wait_final(project, create_run(project)["id"])), "pvgis");
  EXPECT_EQ(irradiance_of(wait_final(project, create_run(project)["id"])), "pvgis");
  // One request for two runs shows that the second did not ask again, and NASA POWER is not asked
  // at all while PVGIS answers.
  EXPECT_EQ(pvgis.requests(), 1);
  EXPECT_EQ(nasa.requests(), 0);

  // At another site PVGIS is busy: NASA POWER's year is used.
  pvgis.answer_with(529, R"({"message": "Server overloaded", "status": 529})");
  // 6,000 m north is about 0.054 degrees of latitude, far enough that the year kept for the first
  // site is not used here.
  const auto north = project_with({{"Plot N", 0, 6000, 120, 80}}, auth);
  EXPECT_EQ(irradiance_of(wait_final(north, create_run(north)["id"])), "nasa_power");
  EXPECT_EQ(nasa.requests(), 1);

  // Further north neither answers: the layout is done, without an energy result.
  nasa.answer_with(503, "");
  // 12,000 m north, so neither the first site's year nor the one from NASA POWER serves for it,
  // and both services are now failing.
  const auto far = project_with({{"Plot F", 0, 12000, 120, 80}}, auth);
  const auto done = wait_final(far, create_run(far)["id"]);
  EXPECT_EQ(done["status"], "DONE");
  EXPECT_TRUE(is_url(done["layoutResultBlobUrl"])) << done;
  EXPECT_TRUE(done["energyResultBlobUrl"].is_null()) << done;
  for (const auto& e : done["exportsBlobUrls"]) EXPECT_NE(e["kind"], "energy_15min_csv");
}

// ---- writers side by side ----------------------------------------------------------------------
// Claimers, cancels and joins race each other through the store, as the workers of several
// processes do, on a cloud that computes nothing itself.

namespace {
// Runs each body on its own thread, all let go at once; a body's exception fails the test.
void at_once(const std::vector<std::function<void()>>& bodies) {
  // A starting line: each thread counts itself in and waits until the count equals the number of
  // bodies. The last to arrive wakes the others, so the bodies overlap instead of running one
  // after another as the threads are created.
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  std::vector<std::thread> threads;
  for (const auto& body : bodies)
    threads.emplace_back([&, body] {
      {
        // The lock lives only in this inner block. Held any longer, it would make the bodies run
        // one at a time and there would be no race.
        std::unique_lock lock(m);
        ++ready;
        cv.notify_all();
        cv.wait(lock, [&] { return ready == static_cast<int>(bodies.size()); });
      }
      // An exception that left a thread's function would end the whole test program, so it is
      // turned into a failure of this test.
      try {
        body();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "a racer failed: " << e.what();
      }
    });
  // The threads use the locals of this function and of the caller by reference, so all must have
  // ended before it returns.
  for (auto& t : threads) t.join();
}

const std::vector<Rect> four_plots{
    {"P1", 0, 0, 30, 30}, {"P2", 100, 0, 30, 30}, {"P3", 200, 0, 30, 30}, {"P4", 300, 0, 30, 30}};
}  // namespace

TEST_F(Runs, ClaimersSideBySideTakeEverySliceAndEveryJoinOnce) {
  stop();
  user = {};
  start([](server::Config& c) { c.run_workers = 0; });
  runs::RunStore store(cloud->app().db());
  const auto project = project_with(four_plots, auth);
  std::set<std::string> run_ids;
  for (int i = 0; i < 5; ++i) run_ids.insert(create_run(project)["id"].get<std::string>());
  const std::string now = "2026-01-05T10:20:30.123Z";
  // With `far` as the end and every claimer's clock at t, no lease runs out. A slice taken twice
  // would therefore be a fault in claiming, not a lease taken over.
  constexpr std::int64_t t = 1'000'000, far = 1'000'000'000;

  std::mutex m;
  std::vector<std::string> slices, joins;
  std::vector<std::function<void()>> claimers;
  for (int w = 0; w < 4; ++w)
    claimers.push_back([&, owner = "worker-" + std::to_string(w)] {
      // Each claimer goes on until a claim finds nothing. Since every claimed slice is finished
      // within the loop, an empty answer means that the others hold or have finished all the rest.
      while (auto task = store.claim_slice({owner, t, far}, now)) {
        EXPECT_TRUE(store.renew_slice(task->slice_id, task->lease_token, far + 1));  // a heartbeat
        EXPECT_TRUE(
            store.finish_slice_done(task->slice_id, task->lease_token, "plot-" + task->slice_id, now));
        std::lock_guard lock(m);
        slices.push_back(task->slice_id);
      }
    });
  at_once(claimers);
  // Five runs of four plots. The number shows that none was left out, and the set on the next
  // line, which drops duplicates, that none was taken twice.
  EXPECT_EQ(slices.size(), 20u);
  EXPECT_EQ(std::set(slices.begin(), slices.end()).size(), slices.size()) << "a slice was claimed twice";

  // The joins start only after all slices are finished, because a run can be joined only when its
  // slices are all final.
  claimers.clear();
  for (int w = 0; w < 4; ++w)
    claimers.push_back([&, owner = "worker-" + std::to_string(w)] {
      while (auto in = store.claim_join({owner, t, far})) {
        EXPECT_EQ(in->slices.size(), 4u);
        EXPECT_TRUE(
            store.finish_run_done(in->run_id, in->lease_token, "result", std::nullopt, json::array(), now));
        std::lock_guard lock(m);
        joins.push_back(in->run_id);
      }
    });
  at_once(claimers);
  // The set shows that each run was joined and no unknown one; the size below shows that none was
  // joined more than once.
  EXPECT_EQ(std::set(joins.begin(), joins.end()), run_ids);
  EXPECT_EQ(joins.size(), run_ids.size()) << "a run was joined twice";
}

// Claimers and a cancel race for the same slices. Whatever the order, at the end no slice may be
// left RUNNING, and no claim made before the cancel may still count.
TEST_F(Runs, ACancelWhileWorkersClaimLeavesNoSliceOfTheRunHeld) {
  stop();
  user = {};
  start([](server::Config& c) { c.run_workers = 0; });
  runs::RunStore store(cloud->app().db());
  const auto project = project_with(four_plots, auth);
  std::vector<std::string> run_ids;
  for (int i = 0; i < 4; ++i) run_ids.push_back(create_run(project)["id"]);
  const std::string now = "2026-01-05T10:20:30.123Z";
  constexpr std::int64_t t = 1'000'000, far = 1'000'000'000;

  std::mutex m;
  std::vector<runs::SliceTask> held;
  std::vector<std::function<void()>> racers;
  for (int w = 0; w < 3; ++w)
    racers.push_back([&, owner = "worker-" + std::to_string(w)] {
      // The claimed slices are deliberately not finished, so that at the cancel each is either
      // queued or held. The task is kept for its token, which is tried again afterwards.
      while (auto task = store.claim_slice({owner, t, far}, now)) {
        std::lock_guard lock(m);
        held.push_back(*task);
      }
    });
  racers.push_back([&] {
    // A cancel answers whether the run exists, so it must be true however many of the run's slices
    // were claimed by then.
    for (const auto& run : run_ids) EXPECT_TRUE(store.cancel(user.user_id, project, run));
  });
  at_once(racers);

  for (const auto& run : run_ids) {
    EXPECT_EQ(store.run_status(run), "CANCELLED");
    for (const auto& s : store.slices(run)) EXPECT_EQ(s.status, "CANCELLED") << "plot " << s.plot_index;
  }
  // Whoever claimed a slice before its cancel learns of it and cannot store a result.
  for (const auto& task : held) {
    EXPECT_FALSE(store.slice_held(task.slice_id, task.lease_token));
    EXPECT_FALSE(store.finish_slice_done(task.slice_id, task.lease_token, "late", now));
  }
}

TEST_F(Runs, ACancelDuringAJoinEndsTheRunOneWayOnly) {
  stop();
  user = {};
  start([](server::Config& c) { c.run_workers = 0; });
  runs::RunStore store(cloud->app().db());
  const auto project = project_with({small_plot}, auth);
  const std::string now = "2026-01-05T10:20:30.123Z";
  constexpr std::int64_t t = 1'000'000, far = 1'000'000'000;

  // Either side may win a round, so the race is run several times. The earlier rounds' runs are
  // final, which is why the claims of a round can only find its own run.
  for (int round = 0; round < 8; ++round) {
    const std::string run = create_run(project)["id"];
    const auto slice = store.claim_slice({"worker", t, far}, now);
    ASSERT_TRUE(slice);
    ASSERT_TRUE(store.finish_slice_done(slice->slice_id, slice->lease_token, "plot", now));
    const auto join = store.claim_join({"worker", t, far});
    ASSERT_TRUE(join);
    ASSERT_EQ(join->run_id, run);

    // Each flag is written by one thread only and read after `at_once` has joined both.
    bool stored = false, found = false;
    at_once({[&] {
               stored =
                   store.finish_run_done(run, join->lease_token, "result", std::nullopt, json::array(), now);
             },
             [&] { found = store.cancel(user.user_id, project, run); }});
    // True even when the join won: the cancel of a run that is already final leaves it alone but
    // still finds it.
    EXPECT_TRUE(found);
    const auto detail = get_run(project, run);
    // `stored` tells which side won, and the state and the result must agree with it. A run that
    // is CANCELLED with a result, or DONE without one, would mean that both had taken effect.
    EXPECT_EQ(detail["status"], stored ? "DONE" : "CANCELLED") << "round " << round;
    EXPECT_EQ(!detail["layoutResultBlobUrl"].is_null(), stored);
    EXPECT_FALSE(store.join_held(run, join->lease_token));
  }
}

// ---- sweeps -------------------------------------------------------------------------------------

namespace {

// The same body as a plain run's with `sweep` added, under a fresh key each time. `vary` is a list
// of names with their values, passed on as it is so that wrong shapes can be sent too.
json sweep_body(const json& params, const json& vary) {
  return {{"name", "Sweep @ 2026-01-05T10:20:30.123Z"},
          {"params", params},
          {"inputsSnapshot", params},
          {"idempotencyKey", crypto::uuid_v4()},
          {"sweep", {{"vary", vary}}}};
}

}  // namespace

// A sweep's variants are computed as runs of their own parameters would be: each variant's figures
// equal those of a plain run with the same parameters (its layout result and its energy result).
TEST_F(Runs, ASweepListsItsVariantsWithTheFiguresOfPlainRunsOfTheSameParameters) {
  using namespace weather::online::testing;
  CannedService pvgis("/api/v5_3/tmy", pvgis_tmy_answer(26.2, 73.1));
  stop();
  user = {};
  start([&](server::Config& c) { c.pvgis_url = pvgis.base_url("/api/v5_3"); });
  const auto project = project_with({small_plot}, auth);
  // The last list changes fastest. With two spacings and two wattages, variant k has spacing k / 2
  // and wattage k % 2, so variant 2 is 9.5 m with 540 W.
  const json vary = json::parse(R"([{"name": "row_spacing", "values": [8.0, 9.5]},
                                    {"name": "module.wattage", "values": [540, 580]}])");
  const std::string id = data_of(
      post("/v2/projects/" + project + "/runs", sweep_body(client_params(), vary), auth), 201)["run"]["id"];
  const auto done = wait_final(project, id);
  ASSERT_EQ(done["status"], "DONE") << done;
  EXPECT_TRUE(done["layoutResultBlobUrl"].is_null());  // a sweep has its figures, not one layout
  ASSERT_EQ(done["variants"].size(), 4u) << done;

  const double spacing[] = {8.0, 8.0, 9.5, 9.5}, wattage[] = {540, 580, 540, 580};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("variant " + std::to_string(k));
    const json& v = done["variants"][k];
    EXPECT_EQ(v["index"], k);
    // The values are keyed by the name as it was sent: "module.wattage" is one flat key, not an
    // object `module` with a member in it.
    EXPECT_EQ(v["values"], json({{"row_spacing", spacing[k]}, {"module.wattage", wattage[k]}}));
    EXPECT_EQ(v["status"], "done");
    const json& f = v["figures"];
    ASSERT_TRUE(f.is_object()) << v;
    for (const char* member : {"mwpDc", "mwAc", "gcr", "year1EnergyKwh", "specificYieldKwhPerKwp",
                               "performanceRatio", "dcCableM", "acCableM"})
      EXPECT_TRUE(f[member].is_number()) << member << ": " << f;
    EXPECT_TRUE(f["tables"].is_number_integer()) << f;
    // Variants 1 and 2 are 8.0 m with 580 W and 9.5 m with 540 W. Between them they use each value
    // of both lists, so two plain runs are enough for the comparison.
    if (k != 1 && k != 2) continue;

    // The plain run of the same parameters.
    auto params = client_params();
    // The sweep's dotted name means the nested member: "module.wattage" is set here as
    // `params["module"]["wattage"]`.
    params["row_spacing"] = spacing[k];
    params["module"]["wattage"] = wattage[k];
    const auto plain = wait_final(project, create_run(project, params)["id"]);
    ASSERT_EQ(plain["status"], "DONE");
    EXPECT_FALSE(plain.contains("variants"));
    const json document = json::parse(download(plain["layoutResultBlobUrl"]));
    const json energy = json::parse(download(plain["energyResultBlobUrl"]));
    ASSERT_EQ(document.size(), 1u);
    EXPECT_DOUBLE_EQ(f["mwpDc"].get<double>(), document[0]["total_capacity_mwp"].get<double>());
    EXPECT_EQ(f["tables"], document[0]["placed_tables"].size());
    EXPECT_DOUBLE_EQ(f["dcCableM"].get<double>(), document[0]["total_dc_cable_m"].get<double>());
    EXPECT_DOUBLE_EQ(f["acCableM"].get<double>(), document[0]["total_ac_cable_m"].get<double>());
    EXPECT_DOUBLE_EQ(f["year1EnergyKwh"].get<double>(), energy["year_1_energy_kwh"].get<double>());
    EXPECT_DOUBLE_EQ(f["specificYieldKwhPerKwp"].get<double>(),
                     energy["annual_specific_yield_kwh_kwp"].get<double>());
    EXPECT_DOUBLE_EQ(f["performanceRatio"].get<double>(), energy["performance_ratio"].get<double>());
  }
  EXPECT_EQ(pvgis.requests(), 1);  // the site's typical year, fetched once for every variant and run
}

TEST_F(Runs, ASweepWithAValueOutOfBoundsIsRefusedBeforeAnythingIsQueued) {
  const auto project = project_with({small_plot}, auth);
  // `vary` is the JSON that is sent and `says` a piece of the expected message. In the first case
  // 6 is allowed and 0.5 is not, and the one bad value refuses the whole sweep.
  const struct {
    const char* vary;
    const char* says;
  } cases[] = {
      {R"([{"name": "row_spacing", "values": [6, 0.5]}])",
       "row_spacing=0.5: row_spacing must be a number from 1 to 50, or null"},
      {R"([{"name": "energy.ground_albedo", "values": [0.9]}])",
       "energy.ground_albedo must be a number from 0.05 to 0.8"},
      {R"([{"name": "colour", "values": ["red"]}])", "colour is not a layout parameter"},
      {R"([{"name": "row_spacing", "values": []}])", "sweep.vary[0].values must be a non-empty array"},
      {R"([{"name": "row_spacing", "values": [[6]]}])", "must hold numbers, texts or booleans"},
      {R"([{"name": "row_spacing", "values": [6]}, {"name": "row_spacing", "values": [7]}])",
       "row_spacing is varied twice"},
      {R"([{"name": "energy.weather_csv_blob_url", "values": ["http://elsewhere/x.csv"]}])",
       "energy.weather_csv_blob_url is set by the service and cannot be varied"},
      {R"([{"name": "electrical.module.voc_v", "values": [40]}])", "is set by the service"},
      {R"({"name": "row_spacing"})", "sweep.vary must be a non-empty array"},
  };
  for (const auto& c : cases) {
    const auto answer = body_of(
        post("/v2/projects/" + project + "/runs", sweep_body(client_params(), json::parse(c.vary)), auth),
        400);
    EXPECT_EQ(answer["error"]["code"], "VALIDATION_ERROR") << answer;
    // The search is in the dumped answer, where quotation marks are escaped; the expected texts
    // therefore contain none.
    EXPECT_NE(answer.dump().find(c.says), std::string::npos) << c.says << "\n" << answer;
  }
  const auto project_detail = data_of(cloud->client().Get("/v2/projects/" + project, auth), 200);
  EXPECT_EQ(project_detail["runs"].size(), 0u) << project_detail;
}

TEST_F(Runs, ACancelledSweepKeepsItsFinishedVariants) {
  // A sweep's slices carry the index of the variant where a plain run has that of the plot, so the
  // same gate serves for both.
  auto gate = std::make_shared<Gate>(1);  // variant 2 is held
  executor().set_checkpoint(through(gate));
  const auto project = project_with({small_plot}, auth);
  const json vary = json::parse(R"([{"name": "row_spacing", "values": [7, 8, 9]}])");
  const std::string run = data_of(
      post("/v2/projects/" + project + "/runs", sweep_body(client_params(), vary), auth), 201)["run"]["id"];
  gate->wait_entered();
  const auto running = wait_slice_final(project, run, 0);
  EXPECT_EQ(running["variants"][0]["status"], "done");
  EXPECT_EQ(running["variants"][1]["status"], "running");
  EXPECT_TRUE(running["variants"][1]["figures"].is_null());

  const auto cancelled =
      data_of(post("/v2/projects/" + project + "/runs/" + run + "/cancel", json::object(), auth), 200);
  gate->release();
  executor().set_checkpoint({});
  EXPECT_EQ(cancelled["status"], "CANCELLED");
  const auto later = get_run(project, run);
  const json& variants = later["variants"];
  ASSERT_EQ(variants.size(), 3u);
  EXPECT_EQ(variants[0]["status"], "done");
  EXPECT_GT(variants[0]["figures"]["mwpDc"].get<double>(), 0) << variants[0];
  EXPECT_EQ(variants[0]["values"], json({{"row_spacing", 7}}));
  EXPECT_EQ(variants[1]["status"], "cancelled");
  // Holds for the third variant too, whichever state it had reached when the cancel came: figures
  // are there exactly when a variant is done.
  for (const json& v : variants) EXPECT_EQ(v["status"] == "done", v["figures"].is_object()) << v;
}

// A variant the engine cannot lay out fails on its own, with the engine's reason; a sweep none of
// whose variants could be laid out fails, naming them.
TEST_F(Runs, ASweepsVariantsFailOneByOne) {
  const auto project = project_with({small_plot}, auth);
  // Answers the id alone; the return type is written out so that the json value is converted to a
  // string.
  auto create_sweep = [&](const char* vary) -> std::string {
    return data_of(
        post("/v2/projects/" + project + "/runs", sweep_body(client_params(), json::parse(vary)), auth),
        201)["run"]["id"];
  };
  // At 1.5 m the rows would overlap and at 8 m they do not, so the first variant fails while the
  // second gives the sweep something to finish with.
  const auto some = wait_final(project, create_sweep(R"([{"name": "row_spacing", "values": [1.5, 8]}])"));
  ASSERT_EQ(some["status"], "DONE") << some;
  EXPECT_EQ(some["variants"][0]["status"], "failed");
  EXPECT_TRUE(some["variants"][0]["figures"].is_null());
  // The engine's reason is read from the slice at the same index as the variant.
  EXPECT_NE(some["slices"][0]["failureReason"].get<std::string>().find("rows would overlap"),
            std::string::npos)
      << some["slices"][0];
  EXPECT_EQ(some["variants"][1]["status"], "done");

  const auto none = wait_final(project, create_sweep(R"([{"name": "row_spacing", "values": [1.5, 2]}])"));
  EXPECT_EQ(none["status"], "FAILED");
  // The text counts variants from 1 while `index` counts from 0: "Variant 2" is the spacing of 2
  // m, the second value in the list.
  EXPECT_NE(none["failureReason"].get<std::string>().find("Variant 2: Plot 1 \"Plot A\": row_spacing 2 m"),
            std::string::npos)
      << none["failureReason"];
}
