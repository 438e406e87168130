// Exports through the whole server: a run of the three-plot site ends DONE with its three
// downloads, which the peer readers open; its public page shows the plan, the figures and the
// downloads without sign-in, and answers 404 for any other run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cloud/crypto/hashing.hpp"
#include "cloud/exports/testing/peer_tools.hpp"
#include "cloud/exports/testing/three_plot_layout.hpp"
#include "cloud/server/test_cloud.hpp"
#include "cloud/share/share_page.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tessaray::cloud;
using exports::testing::run_tool;
using nlohmann::json;
using testkit::path_of;
using testkit::TestCloud;

class SharedRuns : public testkit::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "share-test-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override {
    CloudTest::TearDown();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  json data(const httplib::Result& r, int status) {
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, status) << r->body;
    return json::parse(r->body, nullptr, false)["data"];
  }
  std::string project_with(const std::string& bytes) {
    const auto sha = crypto::sha256_hex(bytes);
    const auto up = data(
        cloud->client().Post("/v2/blobs/kmz-upload-url", auth,
                             json{{"kmzSha256", sha}, {"kmzSize", bytes.size()}}.dump(), "application/json"),
        200);
    EXPECT_EQ(
        cloud->client().Put(path_of(up["uploadUrl"]), bytes, "application/vnd.google-earth.kmz")->status,
        200);
    const auto project =
        data(cloud->client().Post(
                 "/v2/projects", auth,
                 json{{"name", "Jodhpur East"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}.dump(),
                 "application/json"),
             201);
    const std::string id = project["id"];
    data(cloud->client().Post("/v2/projects/" + id + "/parse-kmz", auth, "{}", "application/json"), 200);
    return id;
  }

  json run_to_the_end(const std::string& project, const json& params) {
    const auto run = data(cloud->client().Post("/v2/projects/" + project + "/runs", auth,
                                               json{{"name", "Layout @ 2026-01-05T10:20:30.123Z"},
                                                    {"params", params},
                                                    {"inputsSnapshot", params},
                                                    {"idempotencyKey", crypto::uuid_v4()}}
                                                   .dump(),
                                               "application/json"),
                          201)["run"];
    const std::string path = "/v2/projects/" + project + "/runs/" + run["id"].get<std::string>();
    for (int i = 0; i < 1200; ++i) {  // at most 60 s
      auto d = data(cloud->client().Get(path, auth), 200);
      if (d["status"] != "QUEUED" && d["status"] != "RUNNING") return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the run did not end within 60 s";
    return data(cloud->client().Get(path, auth), 200);
  }

  std::string download(const std::string& url) {
    const auto r = cloud->client().Get(path_of(url));
    EXPECT_TRUE(r && r->status == 200) << url;
    return r ? r->body : std::string();
  }
  fs::path save(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  }
  std::string tool(const std::vector<std::string>& argv, const std::string& package) {
    const auto r = run_tool(argv, package);
    if (!r) {
      ADD_FAILURE() << r.error();
      return {};
    }
    EXPECT_EQ(r->status, 0) << r->output;
    return r->output;
  }
  httplib::Result page(const std::string& run_id) { return cloud->client().Get("/r/" + run_id); }

  fs::path dir;
};

std::string unescape(std::string s) {
  for (std::size_t at; (at = s.find("&amp;")) != std::string::npos;) s.replace(at, 5, "&");
  return s;
}

TEST_F(SharedRuns, ADoneRunsDownloadsOpenInTheReadersAndItsPageIsPublic) {
  const auto project =
      project_with(exports::testing::read_file(std::string(TESSARAY_FIXTURES) + "/three-plots.kmz"));
  const auto run = run_to_the_end(project, exports::testing::fixed_tilt_params());
  ASSERT_EQ(run["status"], "DONE") << run;
  const auto document = json::parse(download(run["layoutResultBlobUrl"]));
  std::size_t tables = 0;
  for (const auto& plot : document) tables += plot["placed_tables"].size();

  std::map<std::string, fs::path> files;
  for (const char* member : {"exportsBlobUrls", "quantityExportsBlobUrls"})
    for (const auto& e : run[member])
      files[e["kind"].get<std::string>()] =
          save("export." + e["kind"].get<std::string>(), download(e["url"]));
  // The drawings, and the bill of quantities as a workbook and a CSV.
  ASSERT_EQ(files.size(), 5u) << run["exportsBlobUrls"] << run["quantityExportsBlobUrls"];
  const auto dxf =
      tool({"/usr/bin/python3", "-c",
            "import sys, ezdxf\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "print(len(doc.audit().errors), len(doc.modelspace().query('LWPOLYLINE[layer==\"TABLES\"]')))",
            files["dxf"].string()},
           "python3-ezdxf");
  EXPECT_EQ(dxf, "0 " + std::to_string(tables) + "\n");
  const auto kmz = tool({"ogrinfo", "-ro", "-so", files["kmz"].string(), "Tables"}, "gdal-bin");
  EXPECT_NE(kmz.find("Feature Count: " + std::to_string(tables)), std::string::npos) << kmz;
  const auto pdf = tool({"pdfinfo", files["pdf"].string()}, "poppler-utils");
  EXPECT_NE(pdf.find("(A3)"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("Jodhpur East - Layout @ 2026-01-05T10:20:30.123Z"), std::string::npos) << pdf;

  // The public page: no sign-in, the plan, the figures and the three downloads.
  const auto r = page(run["id"]);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  for (const char* text : {"Jodhpur East", "Run #1", "DC capacity", "Modules", "Download KMZ", "Download PDF",
                           "Download DXF", "Google Earth bundle."})
    EXPECT_NE(r->body.find(text), std::string::npos) << text;
  const std::regex img(R"re(<img src="([^"]+)")re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r->body, m, img));
  EXPECT_TRUE(download(unescape(m[1])).starts_with("\x89PNG"));
  const std::regex link(R"re(<a href="([^"]+)">Download (\w+)</a>)re");
  std::size_t links = 0;
  for (std::sregex_iterator it(r->body.begin(), r->body.end(), link), end; it != end; ++it, ++links) {
    std::string kind = (*it)[2];
    std::transform(kind.begin(), kind.end(), kind.begin(), ::tolower);
    EXPECT_EQ(download(unescape((*it)[1])).size(), fs::file_size(files[kind])) << kind;
  }
  EXPECT_EQ(links, 3u);
  EXPECT_EQ(r->body.find("Energy losses"), std::string::npos);  // the run has no energy result

  // Deleted: gone from the public page too.
  EXPECT_EQ(cloud->client()
                .Delete("/v2/projects/" + project + "/runs/" + run["id"].get<std::string>(), auth)
                ->status,
            204);
  EXPECT_EQ(page(run["id"])->status, 404);
}

TEST_F(SharedRuns, AnyOtherRunIsNotFound) {
  // A plot too small for a single table: the run fails.
  const std::string tiny =
      R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>)"
      R"(<Placemark><name>Tiny</name><Polygon><outerBoundaryIs><LinearRing><coordinates>)"
      R"(73.1,26.2,0 73.1002,26.2,0 73.1002,26.2002,0 73.1,26.2002,0 73.1,26.2,0)"
      R"(</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>)";
  const auto failed = run_to_the_end(project_with(tiny), exports::testing::fixed_tilt_params());
  ASSERT_EQ(failed["status"], "FAILED");
  EXPECT_EQ(failed["exportsBlobUrls"], json::array());
  for (const std::string id :
       {failed["id"].get<std::string>(), crypto::uuid_v4(), std::string("x'OR'1'='1")}) {
    const auto r = page(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << id;
    EXPECT_NE(r->body.find("This run is not available"), std::string::npos);
  }
}

}  // namespace

TEST(SharePage, TheLossChainIsDrawnAsBarsUnderTheFigures) {
  share::SharedRunPage page;
  page.project_name = "Jodhpur East";
  page.run_name = "Layout";
  page.loss_chain = {{"Global horizontal irradiation", 200e6, std::nullopt},
                     {"Row shading <and> masking", 195e6, -2.5},
                     {"Bifacial rear side", 205e6, 5.128},
                     {"First-year degradation", 159.31e6, -1}};
  const auto html = share::share_page_html(page);
  for (const char* text : {"<h2>Energy losses</h2>", "Global horizontal irradiation", "200.00 GWh",
                           "Row shading &lt;and&gt; masking", "-2.50 %", "+5.13 %", "-1.00 % · 159.31 GWh",
                           "width:100.00%", "width:2.44%;background:#DB594D", "background:#59B366"})
    EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  EXPECT_EQ(html.find("<and>"), std::string::npos);
  page.loss_chain.clear();
  EXPECT_EQ(share::share_page_html(page).find("Energy losses"), std::string::npos);
}
