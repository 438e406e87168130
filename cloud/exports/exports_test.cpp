// The export writers on the three-plot layout, each file read back by a reader of another project:
// ezdxf (DXF), GDAL's ogrinfo (KMZ), poppler (PDF).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <tessaray/settings.hpp>

#include "cloud/exports/dxf_writer.hpp"
#include "cloud/exports/export_files.hpp"
#include "cloud/exports/formats.hpp"
#include "cloud/exports/kmz_writer.hpp"
#include "cloud/exports/pdf_report.hpp"
#include "cloud/exports/testing/peer_tools.hpp"
#include "cloud/exports/testing/three_plot_layout.hpp"
#include "cloud/geo/utm.hpp"

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;
using testing::run_tool;

// The layout is built on the first call and then shared by reference, so the tests pay for it
// once. It is const because the tests that follow would see any change made to it.
const testing::ThreePlotLayout& fixture() {
  static const testing::ThreePlotLayout layout(TESSARAY_FIXTURES);
  return layout;
}

// Built once from the shared fixture. Comparing the drawing's counts with the fixture's totals
// makes sense because both come from the same plots.
const Drawing& drawing() {
  static const Drawing d = build_drawing(fixture().sources, fixture().params);
  return d;
}

// The values are given by position, so they must stay in the order of RunInfo's fields. Several
// come back in the report: the project and run names form the PDF's title, and the 3 appears as
// "#3" before the run name.
RunInfo run_info() {
  return {"Jodhpur East",
          "Layout @ 2026-01-05T10:20:30.123Z",
          "run-1",
          3,
          "2026-01-05T10:20:30Z",
          "2026-01-05T10:21:02Z",
          fixture().params};
}

// A folder of its own for one test, removed with its contents when the object goes out of scope. A
// failing ASSERT returns from the test early, and the destructor still runs then.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X's in place with characters that make the name unique, so it needs
    // a writable string, and the real path can be read from the pattern only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "exports-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The overload taking an error code does not report a failed removal by throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a reader and returns what it printed. A tool that gives no result is recorded as a test
// failure and yields an empty string. A non-zero exit status is recorded too, but the output is
// still returned so that the caller's checks can show more.
std::string tool_output(const std::vector<std::string>& argv, const std::string& package) {
  auto r = run_tool(argv, package);
  if (!r) {
    ADD_FAILURE() << r.error();
    return {};
  }
  EXPECT_EQ(r->status, 0) << argv[0] << ": " << r->output;
  return r->output;
}

TEST(Formats, FileNamesAndContentTypes) {
  const struct {
    const char* kind;
    const char* file;
    const char* type;
  } expected[] = {
      {"kmz", "layout.kmz", "application/vnd.google-earth.kmz"},
      {"pdf", "layout-report.pdf", "application/pdf"},
      {"dxf", "layout.dxf", "image/vnd.dxf"},
      {"quantities_xlsx", "bill-of-quantities.xlsx",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"quantities_csv", "bill-of-quantities.csv", "text/csv"},
  };
  // This is an ASSERT because the loop below indexes `expected` by the positions of `formats`.
  // Comparing position by position also fixes the order of the list.
  ASSERT_EQ(formats.size(), std::size(expected));
  for (std::size_t i = 0; i < formats.size(); ++i) {
    EXPECT_EQ(formats[i].kind, expected[i].kind);
    EXPECT_EQ(formats[i].file_name, expected[i].file);
    EXPECT_EQ(formats[i].content_type, expected[i].type);
    EXPECT_EQ(format_of(expected[i].kind)->file_name, expected[i].file);
  }
  // A kind has to match in full: "csv" is just the ending of "quantities_csv", so it finds
  // nothing.
  EXPECT_FALSE(format_of("csv"));
}

TEST(Drawing, HoldsEveryShapeOfTheLayoutInTheFirstPlotsZone) {
  const auto& f = fixture();
  const Drawing& d = drawing();
  // UTM zones are 6 degrees wide and counted from 180° W. For 73.05° E, (73.05 + 180) / 6 is
  // 42.175, which lies in the 43rd zone, and the northern WGS 84 zones are numbered 32600 plus the
  // zone.
  EXPECT_EQ(d.epsg(), 32643);  // Jodhpur, 73° E
  EXPECT_EQ(d.crs_name(), "WGS 84 / UTM zone 43N");
  const struct {
    Layer layer;
    std::size_t count;
  } expected[] = {
      {Layer::boundaries, 3},
      {Layer::obstacles, f.site_total("obstacles")},
      {Layer::water, f.site_total("water_obstacles")},
      {Layer::line_obstructions, f.site_total("line_obstructions")},
      {Layer::tables, f.total("placed_tables")},
      {Layer::icrs, f.total("placed_icrs")},
      {Layer::inverters, f.total("placed_string_inverters")},
      {Layer::dc_cables, f.total("dc_cable_runs")},
      {Layer::ac_cables, f.total("ac_cable_runs")},
      {Layer::arresters, f.total("placed_las")},
      {Layer::protection, f.total("placed_las")},
  };
  // Arresters and protection circles both expect the number of placed arresters, since each
  // arrester has one circle.
  for (const auto& e : expected) EXPECT_EQ(d[e.layer].size(), e.count) << style_of(e.layer).title;
  // Without cables in the fixture the comparison above would pass as zero equals zero and prove
  // nothing about them.
  EXPECT_GT(f.total("dc_cable_runs"), 0u);
  // A lower bound, not an exact count, so a plot whose buildable area falls into several pieces is
  // accepted.
  EXPECT_GE(d[Layer::buildable].size(), 3u);
  // The 3 stands for the plots' names; each ICR and each arrester adds one label.
  EXPECT_EQ(d.labels.size(), 3 + f.total("placed_icrs") + f.total("placed_las"));
  EXPECT_TRUE(d.summary.central);
  EXPECT_FALSE(d.summary.tracker);  // the first plot's mounting

  // A table corner in metres is the projection of its corner in degrees.
  const json& corner = f.document[0]["placed_tables_wgs84"][0][0];
  const geo::UtmProjection utm(73.05, 26.15);
  const auto expected_m = utm.forward(corner[0].get<double>(), corner[1].get<double>());
  // The drawing's metres must agree with an independent projection of the same corner to within a
  // millimetre.
  EXPECT_NEAR(d[Layer::tables].in_metres(0)[0].x, expected_m.x, 1e-3);
  EXPECT_NEAR(d[Layer::tables].in_metres(0)[0].y, expected_m.y, 1e-3);
  // The buildable area lies inside the plots, a perimeter road away from their edges.
  const auto e = d.extent();
  // Each buildable point is checked against the west and north limits of the drawing's extent.
  for (XY p : d[Layer::buildable].metres) {
    EXPECT_GT(p.x, e.x0 + 5.9);
    EXPECT_LT(p.y, e.y1 - 5.9);
  }
}

// ezdxf opens the drawing, audits it and counts the entities of every layer.
constexpr const char* ezdxf_script = R"PY(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
layers = {}
for e in doc.modelspace():
    layer = layers.setdefault(e.dxf.layer, {})
    layer[e.dxftype()] = layer.get(e.dxftype(), 0) + 1
first = next(e for e in doc.modelspace() if e.dxf.layer == "TABLES")
texts = [e.dxf.text for e in doc.modelspace() if e.dxftype() == "TEXT"]
print(json.dumps({
    "errors": [str(x.message) for x in auditor.errors],
    "units": doc.header.get("$INSUNITS"),
    "layers": layers,
    "layer_colours": {l.dxf.name: l.dxf.color for l in doc.layers},
    "first_table": [list(p) for p in first.get_points("xy")],
    "first_table_closed": first.closed,
    "texts": texts,
}))
)PY";

TEST(Dxf, PassesEzdxfsAuditWithOneLayerPerKind) {
  const auto& f = fixture();
  TempDir dir;
  const auto file = dir.path() / "layout.dxf";
  // The DXF writer takes the path and writes the file itself, unlike the KMZ and PDF writers,
  // whose returned bytes the tests below save.
  write_dxf(drawing(), run_info(), file);
  const std::string out =
      tool_output({"/usr/bin/python3", "-c", ezdxf_script, file.string()}, "python3-ezdxf");
  // Stops here when the tool gave nothing, because the search for the opening brace would find
  // none and cutting the string there would throw.
  ASSERT_FALSE(out.empty());
  // Parsing starts at the first brace, so text the tool prints ahead of the JSON does not matter.
  const json r = json::parse(out.substr(out.find('{')));
  EXPECT_EQ(r["errors"], json::array());
  EXPECT_EQ(r["units"], 6);  // metres

  const std::size_t las = f.total("placed_las"), icrs = f.total("placed_icrs");
  const std::map<std::string, json> expected = {
      {"PLOT-BOUNDARY", {{"LWPOLYLINE", 3}}},
      {"OBSTACLES", {{"LWPOLYLINE", f.site_total("obstacles")}}},
      {"WATER", {{"LWPOLYLINE", f.site_total("water_obstacles")}}},
      {"LINE-OBSTRUCTIONS", {{"LWPOLYLINE", f.site_total("line_obstructions")}}},
      {"BUILDABLE-AREA", {{"LWPOLYLINE", drawing()[Layer::buildable].size()}}},
      {"TABLES", {{"LWPOLYLINE", f.total("placed_tables")}}},
      {"ICR", {{"LWPOLYLINE", icrs}}},
      {"INVERTERS", {{"LWPOLYLINE", f.total("placed_string_inverters")}}},
      {"DC-CABLES", {{"LWPOLYLINE", f.total("dc_cable_runs")}}},
      {"AC-CABLES", {{"LWPOLYLINE", f.total("ac_cable_runs")}}},
      {"ARRESTERS", {{"LWPOLYLINE", las}}},
      {"ARRESTER-PROTECTION", {{"CIRCLE", las}}},
      {"LABELS", {{"TEXT", 3 + icrs + las}}},
  };
  // The whole map of entity types is compared for each layer, so a stray entity of another type
  // fails as well as a wrong count.
  for (const auto& [layer, counts] : expected) EXPECT_EQ(r["layers"][layer], counts) << layer;
  // The script lists layers by the entities it meets, so equal sizes mean that nothing was drawn
  // on a layer outside the table above.
  EXPECT_EQ(r["layers"].size(), expected.size());
  // These are AutoCAD colour indexes: 1 is red and 5 is blue.
  EXPECT_EQ(r["layer_colours"]["ICR"], 1);
  EXPECT_EQ(r["layer_colours"]["WATER"], 5);

  // The first table: four corners, closed, in metres of zone 43N.
  const auto corners = drawing()[Layer::tables].in_metres(0);
  // The outline is stored as four points with a closed flag, not with the first corner repeated as
  // a fifth. The size must hold before the loop below indexes the corners.
  ASSERT_EQ(r["first_table"].size(), 4u);
  EXPECT_TRUE(r["first_table_closed"].get<bool>());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r["first_table"][i][0].get<double>(), corners[i].x, 1e-6);
    EXPECT_NEAR(r["first_table"][i][1].get<double>(), corners[i].y, 1e-6);
  }
  const auto texts = r["texts"].get<std::vector<std::string>>();
  for (const char* label : {"ICR-1", "LA-1", "Plot 1", "Plot 3"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
  // Numbered across the plant: each ICR and arrester label names one thing on the whole site.
  const struct {
    const char* prefix;
    std::size_t count;
  } numbered[] = {{"ICR-", f.total("placed_icrs")}, {"LA-", f.total("placed_las")}};
  // A size of n together with one hit for each number from 1 to n means the labels run without
  // gaps or repeats. If numbering restarted in each plot, "ICR-1" would be seen several times and
  // the size would fall short.
  for (const auto& n : numbered) {
    std::map<std::string, int> seen;
    for (const auto& t : texts)
      if (t.starts_with(n.prefix)) ++seen[t];
    // The size has to be read before the loop below, whose lookups add an entry with count 0 for a
    // label that is absent.
    EXPECT_EQ(seen.size(), n.count) << n.prefix << " labels repeat";
    for (std::size_t k = 1; k <= n.count; ++k)
      EXPECT_EQ(seen[n.prefix + std::to_string(k)], 1) << n.prefix << k;
  }
}

TEST(Kmz, GdalReadsEveryFolderWithItsFeatures) {
  const auto& f = fixture();
  TempDir dir;
  const auto file = dir.path() / "layout.kmz";
  {
    // The inner scope closes the stream, so the bytes are flushed to disk before another process
    // opens the file.
    std::ofstream out(file, std::ios::binary);
    const auto bytes = write_kmz(drawing(), run_info());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The options ask for read-only access and a summary of all layers, without listing each
  // feature.
  const std::string out = tool_output({"ogrinfo", "-ro", "-so", "-al", file.string()}, "gdal-bin");
  std::map<std::string, std::size_t> counts;
  // The lines between a name and its count are skipped lazily, so each layer name is paired with
  // the nearest count after it and not with that of a later layer.
  const std::regex layer_re(R"(Layer name: ([^\n]+)\n(?:[^\n]*\n)*?Feature Count: (\d+))");
  for (std::sregex_iterator it(out.begin(), out.end(), layer_re), end; it != end; ++it)
    counts[(*it)[1]] = std::stoul((*it)[2]);
  const std::size_t las = f.total("placed_las"), icrs = f.total("placed_icrs");
  const std::map<std::string, std::size_t> expected = {
      {"Boundaries", 3},
      {"Buildable area", drawing()[Layer::buildable].size()},
      {"Obstacles", f.site_total("obstacles")},
      {"Water", f.site_total("water_obstacles")},
      {"Line obstructions", f.site_total("line_obstructions")},
      {"Protection circles", las},
      {"AC cables", f.total("ac_cable_runs")},
      {"DC cables", f.total("dc_cable_runs")},
      {"Tables", f.total("placed_tables")},
      {"Inverters", f.total("placed_string_inverters")},
      {"ICRs", icrs},
      {"Lightning arresters", las},
      {"Labels", 3 + icrs + las},
  };
  // Equality of the whole maps also catches unexpected folders. The writer leaves out the folder
  // of an empty layer, so the fixture must hold at least one shape of each kind listed, or an
  // expected 0 would meet a missing entry.
  EXPECT_EQ(counts, expected) << out;
}

TEST(Pdf, PopplerReadsOneA3PageWithTheFiguresAndTheEmbeddedFont) {
  const auto& f = fixture();
  // Each case adds its own strings to those expected in both. The expected figures are rounded
  // from the input: 42.5e6 kWh reads "42.50 GWh" and a change of -2.486 reads "-2.49 %". The first
  // loss step has no change and shows its energy, while the last shows its change and its energy
  // together.
  const struct {
    const char* name;
    std::optional<EnergyFigures> energy;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"layout only", std::nullopt, {}, {"Year-1 energy", "P90", "Energy losses"}},
      {"with energy",
       EnergyFigures{42.5e6,
                     41e6,
                     37.25e6,
                     1789.4,
                     {{"Global horizontal irradiation", 50.1e6, std::nullopt},
                      {"Plane of array (open field)", 53.4e6, 6.587},
                      {"Row shading and masking", 52.07e6, -2.486},
                      {"Bifacial rear side", 55.9e6, 7.355},
                      {"First-year degradation", 42.5e6, -1}}},
       {"Year-1 energy", "42.50 GWh / yr", "P50", "41.00 GWh", "P90", "37.25 GWh", "Specific yield",
        "1789 kWh/kWp", "Energy losses", "Global horizontal irradiation", "50.10 GWh",
        "Row shading and masking", "-2.49 %", "+7.36 %", "-1.00 % 42.50 GWh"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "report.pdf";
    {
      // As with the KMZ, the stream must be closed before the poppler tools read the file.
      std::ofstream out(file, std::ios::binary);
      const auto bytes = write_pdf(drawing(), run_info(), c.energy);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string info = tool_output({"pdfinfo", file.string()}, "poppler-utils");
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+1\n)"))) << info;
    // A3 lying on its side is 420 x 297 mm, and at 72 points to the inch 420 / 25.4 * 72 gives
    // 1190.55.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+1190.55 x 841.89 pts \(A3\))"))) << info;
    EXPECT_TRUE(
        std::regex_search(info, std::regex(R"(Title:\s+Jodhpur East - Layout @ 2026-01-05T10:20:30.123Z)")))
        << info;
    const std::string fonts = tool_output({"pdffonts", file.string()}, "poppler-utils");
    // pdffonts prints yes or no in neighbouring columns for embedding, subsetting and the Unicode
    // map; the pattern wants two yes in a row after the font's name.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(Geist-Regular\s.*\syes\s+yes)"))) << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(Geist-SemiBold\s.*\syes\s+yes)"))) << fonts;

    // The -layout option keeps text that stands side by side on the page on one line, so a figure
    // can be matched with its neighbour; the final "-" sends the text to standard output.
    const std::string text = tool_output({"pdftotext", "-layout", file.string(), "-"}, "poppler-utils");
    // The capacity is taken from the drawing, so this checks that the report prints it with two
    // decimals, not how it was calculated.
    const double mwp = drawing().summary.total_mwp;
    std::vector<std::string> present = {
        "Jodhpur East",      "#3 Layout @ 2026-01-05T10:20:30.123Z",
        "DC capacity",       fixed(mwp, 2) + " MWp",
        "DC/AC ratio",       grouped(static_cast<long long>(f.total("placed_tables"))),
        "Modules",           "ICR-1",
        "Central inverters", "String DC cable length",
        "Scale 1:",          "(A3)",
        "EPSG:32643",        std::string(settings::product_name) + " " + std::string(settings::version),
        "Row pitch",         "Tilt angle"};
    present.insert(present.end(), c.present.begin(), c.present.end());
    for (const auto& s : present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const auto& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
  }
}

TEST(Pdf, ScaleIsTheLargestRoundScaleThatFitsThePage) {
  // The site with its power line spans about 1.5 km; the plan box of the page is about 28 x 26 cm.
  EXPECT_EQ(plan_scale_denominator(drawing()), 10000);
  // The pairs 273/274 and 253/254 pin the limits of the plan box: 273 m at 1:1000 is 27.3 cm and
  // still fits, while 274 m moves on to 1:2000. The scales step through 1, 2 and 5 times powers of
  // ten: 3000 m over 25.3 cm needs about 1:11858 and gets 1:20000.
  const struct {
    double width_m, height_m, scale;
  } cases[] = {{100, 50, 500},  {273, 10, 1000},     {274, 10, 2000}, {10, 253, 1000},
               {10, 254, 2000}, {3000, 3000, 20000}, {1, 1, 5}};
  for (const auto& c : cases) {
    Drawing d;
    d[Layer::boundaries].metres = {{0, 0}, {c.width_m, c.height_m}};
    // A single path made of the first two points, enough to give the drawing its extent.
    d[Layer::boundaries].ends = {2};
    EXPECT_EQ(plan_scale_denominator(d), c.scale) << c.width_m << " x " << c.height_m;
  }
}

TEST(ExportFiles, AFormatThatFailsLeavesTheOthers) {
  TempDir dir;
  // A folder already bearing the file's name makes opening it for writing fail whatever the user's
  // permissions, which a write-protected file would not do for root.
  std::filesystem::create_directory(dir.path() / "layout.dxf");  // the DXF cannot be written
  // The quantities are left null, so the workbook and the CSV in the result also show that they
  // are made from the plots.
  ExportRequest request{fixture().sources, run_info(), nullptr};
  const auto files = write_files(request, dir.path());
  std::vector<std::string> kinds;
  for (const auto& file : files) {
    kinds.emplace_back(file.format.kind);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(file.path)), file.size_bytes);
  }
  // The list keeps the order of `formats`, with just the failed kind missing.
  EXPECT_EQ(kinds, (std::vector<std::string>{"kmz", "pdf", "quantities_xlsx", "quantities_csv"}));
}

TEST(ExportFiles, NothingToDrawWritesNothing) {
  TempDir dir;
  const json empty = json::object();
  // The plot source points at `empty` and the request holds a span of `plots`, so both are named
  // locals that outlive the call.
  const std::vector<PlotSource> plots = {{&empty, &empty}};
  EXPECT_TRUE(write_files(ExportRequest{plots, {}, nullptr}, dir.path()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Pdf, TheLossChainIsReadFromTheEnergyResult) {
  json result = {
      {"year_1_energy_kwh", 1e6},
      {"loss_chain",
       {{{"step", "horizontal_irradiation"}, {"label", "A"}, {"energy_kwh", 2e6}, {"change_pct", nullptr}},
        {{"step", "degradation"}, {"label", "B"}, {"energy_kwh", 1e6}, {"change_pct", -50}}}}};
  auto figures = energy_figures(&result);
  ASSERT_TRUE(figures);
  ASSERT_EQ(figures->loss_chain.size(), 2u);
  EXPECT_EQ(figures->loss_chain[0].label, "A");
  // A JSON null becomes an absent change, not a change of zero.
  EXPECT_FALSE(figures->loss_chain[0].change_pct);
  EXPECT_EQ(figures->loss_chain[1].change_pct, -50);
  // A malformed step leaves the diagram out rather than drawing part of it.
  result["loss_chain"][1]["energy_kwh"] = "1e6";
  // The energy is now a string, even though it reads like a number. The valid first step is
  // dropped with it, while the other figures are still returned.
  EXPECT_TRUE(energy_figures(&result)->loss_chain.empty());
  result.erase("loss_chain");
  EXPECT_TRUE(energy_figures(&result)->loss_chain.empty());
}

}  // namespace
}  // namespace tessaray::cloud::exports
