// Sweeps: the varied values read from the command line, their product and its refusals; a small
// sweep against separate `tessaray-cloud layout` runs of the same parameters; and a sweep stopped
// midway (by its flag, and by Ctrl+C on the executable) keeping its finished variants.
#include "cloud/sweep/sweep.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloud/batch/inputs.hpp"
#include "cloud/exports/testing/peer_tools.hpp"
#include "cloud/exports/testing/three_plot_layout.hpp"
#include "cloud/sweep/table_files.hpp"
#include "cloud/sweep/vary.hpp"

namespace tessaray::cloud::sweep {
namespace {

namespace fs = std::filesystem;
using exports::testing::fixed_tilt_params;
using exports::testing::read_file;
using exports::testing::run_tool;
using nlohmann::json;

// The table's figures carry twelve significant digits.
#define EXPECT_CLOSE(a, b) EXPECT_NEAR((a), (b), 1e-10 * std::abs(b))

// The site of each sweep in these tests, with a single plot, so a variant's totals are that plot's
// own figures.
const std::string site = std::string(TESSARAY_FIXTURES) + "/one-plot.kmz";
const std::string weather_file = std::string(TESSARAY_SOURCE_DIR) + "/testdata/weather/generic_day.csv";

// Each spec must either parse to exactly the listed values or be refused with a message containing
// `says`. 10:25:10 ends at 20 because 30 would pass the end, and 1:50:0.001 is refused for its 49
// / 0.001 + 1 = 49001 values.
TEST(Vary, ReadsRangesAndListsAndRefusesTheRest) {
  const struct {
    const char* spec;
    const char* values;  // JSON array, or null when refused
    const char* says = "";
  } cases[] = {
      {"row_spacing=5:7:0.5", "[5.0, 5.5, 6.0, 6.5, 7.0]"},
      // 0.1 + 0.1 + 0.1 is 0.30000000000000004: the values are the decimals written, and the end
      // is reached.
      {"gcr=0.1:0.3:0.1", "[0.1, 0.2, 0.3]"},
      {"gcr=0.3:0.1:0.1", "[0.3, 0.2, 0.1]"},
      {"tilt_angle=10:25:10", "[10, 20]"},
      {"energy.ground_albedo=0.2:0.25:0.05", "[0.2, 0.25]"},
      {"table.modules_in_row=26:28:1", "[26, 27, 28]"},
      {"module.wattage=540, 580,620", "[540, 580, 620]"},
      {"design_type=fixed_tilt,single_axis_tracker", "[\"fixed_tilt\", \"single_axis_tracker\"]"},
      {"optimize_placement=true,false", "[true, false]"},
      {"row_spacing=7", "[7]"},
      {"row_spacing=5:7:0", nullptr, "row_spacing: the step of a range must be above 0"},
      {"row_spacing=5:7:-1", nullptr, "the step of a range must be above 0"},
      {"row_spacing=1:50:0.001", nullptr, "the range gives 49001 values; at most 1000 are allowed"},
      {"row_spacing=1:1e300:1", nullptr, "at most 1000 are allowed"},
      {"row_spacing=5:7", nullptr, "a range is FROM:TO:STEP, three numbers"},
      {"row_spacing=a:b:c", nullptr, "a range is FROM:TO:STEP, three numbers"},
      {"row_spacing=5,,6", nullptr, "a value of the list is empty"},
      {"row_spacing=5,5.0", nullptr, "the value 5.0 is given twice"},
      {"row_spacing=", nullptr, "row_spacing has no values"},
      {"row_spacing", nullptr, "is not NAME=FROM:TO:STEP or NAME=V1,V2,..."},
      {"Row Spacing=5", nullptr, "\"Row Spacing\" is not a parameter name"},
      {"module..wattage=5", nullptr, "is not a parameter name"},
      {"=5", nullptr, "is not a parameter name"},
  };
  for (const auto& c : cases) {
    const auto v = parse_vary(c.spec);
    if (!c.values) {
      // This has to be an ASSERT: calling error() on an expected that holds a value is undefined.
      ASSERT_FALSE(v) << c.spec;
      EXPECT_NE(v.error().find(c.says), std::string::npos) << c.spec << ": " << v.error();
      continue;
    }
    ASSERT_TRUE(v) << c.spec << ": " << v.error();
    // Comparing the dumped text tells 10 from 10.0, which json's own == treats as equal. So
    // 10:25:10 must give integers, while 5:7:0.5 must give decimals throughout, 5.0 and 7.0
    // included.
    EXPECT_EQ(json(v->values).dump(), json::parse(c.values).dump()) << c.spec;
  }
}

// 2 x 2 x 1 values make 4 variants. The parameter varied last turns fastest, as in nested loops
// with the first --vary outermost.
TEST(Variants, AreTheProductInOrderEachChecked) {
  const auto variants =
      make_variants(fixed_tilt_params(), {*parse_vary("row_spacing=8:9:1"),
                                          *parse_vary("design_type=fixed_tilt,single_axis_tracker"),
                                          *parse_vary("energy.ground_albedo=0.2")});
  ASSERT_TRUE(variants) << variants.error();
  ASSERT_EQ(variants->size(), 4u);
  const char* expected[] = {"row_spacing=8 design_type=fixed_tilt energy.ground_albedo=0.2",
                            "row_spacing=8 design_type=single_axis_tracker energy.ground_albedo=0.2",
                            "row_spacing=9 design_type=fixed_tilt energy.ground_albedo=0.2",
                            "row_spacing=9 design_type=single_axis_tracker energy.ground_albedo=0.2"};
  // With that order k < 2 picks the spacing and k % 2 the design: k = 2 is 9 with fixed_tilt, k =
  // 3 is 9 with single_axis_tracker.
  for (std::size_t k = 0; k < 4; ++k) {
    const Variant& v = (*variants)[k];
    EXPECT_EQ(v.index, k);
    EXPECT_EQ(values_text(v), expected[k]);
    EXPECT_EQ(v.params["row_spacing"], k < 2 ? 8.0 : 9.0);
    EXPECT_EQ(v.params["design_type"], k % 2 ? "single_axis_tracker" : "fixed_tilt");
    // A dotted name sets one nested member. The two checks after this one would fail if the whole
    // "energy" or "module" object were replaced.
    EXPECT_EQ(v.params["energy"]["ground_albedo"], 0.2);
    EXPECT_EQ(v.params["energy"]["inverter_pnom_kw"], 300.0);  // the base's own members stay
    EXPECT_EQ(v.params["module"]["wattage"], 580.0);
  }
}

// The specs here are well formed, so parse_vary accepts them and the refusal has to come from
// make_variants. In 0.2:1.2:0.5 only the third value, 1.2, is out of range, which shows that later
// values are checked too. The last case stays under 1000 values per parameter, but 491 x 181 =
// 88871 variants exceed the 10000 allowed.
TEST(Variants, RefusesBeforeAnythingRunsNamingTheLimits) {
  // Kept for the end of the test, where a nested member is set on a base that lacks its parent
  // object.
  auto no_energy = fixed_tilt_params();
  no_energy.erase("energy");
  const struct {
    std::vector<std::string> specs;
    const char* says;
  } cases[] = {
      {{"row_spacing=0.5,6"}, "row_spacing=0.5: row_spacing must be a number from 1 to 50, or null"},
      {{"gcr=0.2:1.2:0.5"}, "gcr=1.2: gcr must be a number from 0 to 1, or null"},
      {{"module.wattage=580,5000"}, "module.wattage=5000: module.wattage must be a number from 50 to 1000"},
      {{"energy.ground_albedo=0.9"}, "energy.ground_albedo must be a number from 0.05 to 0.8"},
      {{"table.modules_in_row=20.5"}, "table.modules_in_row must be an integer from 1 to 100"},
      {{"design_type=fixed,tracker"}, "design_type must be one of \"fixed_tilt\", \"single_axis_tracker\""},
      {{"colour=1,2"}, "colour is not a layout parameter"},
      {{"table.colour=1"}, "table.colour is not a layout parameter"},
      {{"module.wattage.peak=1"}, "module.wattage.peak=1: module.wattage.peak is not a layout parameter"},
      {{"row_spacing=5,6", "row_spacing=7"}, "row_spacing is varied twice"},
      {{"row_spacing=1:50:0.1", "tilt_angle=0:90:0.5"}, "the sweep has more than 10000 variants"},
  };
  // make_variants gets the unchanged fixture parameters each time, so a refusal can only come from
  // the case's own specs.
  for (const auto& c : cases) {
    std::vector<Vary> varies;
    for (const auto& s : c.specs) varies.push_back(*parse_vary(s));
    const auto v = make_variants(fixed_tilt_params(), varies);
    ASSERT_FALSE(v) << c.says;
    EXPECT_NE(v.error().find(c.says), std::string::npos) << v.error();
  }
  // Setting a nested member makes its object when the base has none.
  const auto made = make_variants(no_energy, {*parse_vary("energy.ground_albedo=0.3")});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ((*made)[0].params["energy"]["ground_albedo"], 0.3);
}

// Gives each test a fresh temporary folder holding base.json, and runs the built executable on it.
// The folder is removed afterwards with whatever the sweep wrote there, so no test sees another's
// files.
class SweepCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and `pattern` holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "sweep-test-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
    base = dir / "base.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the executable reads it.
    std::ofstream(base) << fixed_tilt_params().dump();
  }
  void TearDown() override {
    // With an error_code a failed removal is ignored rather than thrown out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Runs the executable with `args` and returns its result, whose output the tests search for
  // progress lines as well as listed paths. If it cannot be run, the failure is recorded with
  // ADD_FAILURE, because ASSERT macros need a function returning void.
  exports::testing::ToolResult cloud(std::vector<std::string> args) {
    args.insert(args.begin(), TESSARAY_CLOUD_EXE);
    auto r = run_tool(args, "(built by this project)", std::chrono::seconds(240));
    if (!r) {
      ADD_FAILURE() << r.error();
      return {};
    }
    return *r;
  }
  fs::path dir, base;
};

// Reads a table into one map per data row, keyed by the header's names, so the tests do not depend
// on column order. It splits at each comma and knows no quoting: it suits cells without commas.
std::vector<std::map<std::string, std::string>> read_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes the "\n" but leaves the "\r" of a CRLF line ending, which would otherwise
    // cling to the last column's name and values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream l(line);
    while (std::getline(l, cell, ',')) cells.push_back(cell);
    // getline gives no cell after a final comma: "a,b," would read as two cells. The empty third
    // one is added, so that an empty last column is still present.
    if (!line.empty() && line.back() == ',') cells.push_back("");
    rows.push_back(cells);
  }
  std::vector<std::map<std::string, std::string>> out;
  // Row 0 is the header. A row shorter than it lacks its last columns, and at() then throws in the
  // test that asks for them.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) row[rows[0][c]] = rows[r][c];
    out.push_back(row);
  }
  return out;
}

// Each variant is laid out again alone by `tessaray-cloud layout` with the same parameters: the
// sweep's figures are those of the separate run's result documents, and its kept result is the
// same document. openpyxl reads the same rows from the workbook as the CSV holds.
TEST_F(SweepCommand, FiguresEqualThoseOfSeparateLayoutsOfTheSameParameters) {
  // Two spacings by two wattages, on two threads: the variants may finish in any order, so the
  // progress lines are searched for one by one and not compared in sequence.
  const auto out = dir / "sweep";
  const auto r = cloud({"sweep", "--kmz", site, "--params", base.string(), "--vary", "row_spacing=8:9:1",
                        "--vary", "module.wattage=540,580", "--weather", weather_file, "--out", out.string(),
                        "--keep", "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("sweep: 4 variants of 1 plot on 2 threads, with energy"), std::string::npos)
      << r.output;
  for (const char* line :
       {"variant 1/4 row_spacing=8 module.wattage=540: ", "variant 4/4 row_spacing=9 module.wattage=580: "})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  const auto rows = read_csv(read_file((out / "sweep.csv").string()));
  ASSERT_EQ(rows.size(), 4u);

  // The expected order of the product, spacing outermost. The coverage ratio checked below is then
  // 4.76 / 8 = 0.595 for the first two rows and 4.76 / 9, about 0.529, for the last two.
  const double spacing[] = {8, 8, 9, 9}, wattage[] = {540, 580, 540, 580};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("variant " + std::to_string(k + 1));
    const auto& row = rows[k];
    EXPECT_EQ(row.at("variant"), std::to_string(k + 1));
    EXPECT_EQ(std::stod(row.at("row_spacing")), spacing[k]);
    EXPECT_EQ(std::stod(row.at("module.wattage")), wattage[k]);
    EXPECT_EQ(row.at("status"), "done");

    // The parameters are built by hand here rather than with make_variants, so the comparison also
    // covers how the sweep applied the varied values.
    auto params = fixed_tilt_params();
    params["row_spacing"] = spacing[k];
    params["module"]["wattage"] = wattage[k];
    const auto params_path = dir / ("params-" + std::to_string(k) + ".json");
    std::ofstream(params_path) << params.dump();
    const auto single = dir / ("single-" + std::to_string(k));
    const auto s = cloud({"layout", "--kmz", site, "--params", params_path.string(), "--weather",
                          weather_file, "--out", single.string()});
    ASSERT_EQ(s.status, 0) << s.output;
    const json document = json::parse(read_file((single / "layout-result.json").string()));
    const json energy = json::parse(read_file((single / "energy-result.json").string()));
    // With one plot the document has one entry, and its figures can be compared with the sweep's
    // sums directly.
    ASSERT_EQ(document.size(), 1u);
    const json& plot = document[0];
    EXPECT_CLOSE(std::stod(row.at("mwp_dc")), plot["total_capacity_mwp"].get<double>());
    EXPECT_CLOSE(std::stod(row.at("mw_ac")), plot["plant_ac_capacity_mw"].get<double>());
    EXPECT_EQ(std::stoll(row.at("tables")), static_cast<long long>(plot["placed_tables"].size()));
    EXPECT_CLOSE(std::stod(row.at("dc_cable_m")), plot["total_dc_cable_m"].get<double>());
    EXPECT_CLOSE(std::stod(row.at("ac_cable_m")), plot["total_ac_cable_m"].get<double>());
    // Two zeros would pass the closeness checks, so the cable length, and the energy further down,
    // must also be above 0.
    EXPECT_GT(plot["total_dc_cable_m"].get<double>(), 0);
    // Two portrait modules of 2.38 m across the row, at the row spacing.
    EXPECT_NEAR(std::stod(row.at("gcr")), 2 * 2.38 / spacing[k], 1e-9);
    EXPECT_CLOSE(std::stod(row.at("year_1_energy_kwh")), energy["year_1_energy_kwh"].get<double>());
    EXPECT_CLOSE(std::stod(row.at("specific_yield_kwh_kwp")),
                 energy["annual_specific_yield_kwh_kwp"].get<double>());
    EXPECT_CLOSE(std::stod(row.at("performance_ratio")), energy["performance_ratio"].get<double>());
    EXPECT_GT(energy["year_1_energy_kwh"].get<double>(), 0);

    // Four variants need one digit, so the folder names have no leading zeros.
    const auto kept = out / ("variant-" + std::to_string(k + 1));
    // Parsed documents are compared, so whitespace and the order of members do not matter.
    EXPECT_EQ(json::parse(read_file((kept / "layout-result.json").string())), document);
    EXPECT_EQ(json::parse(read_file((kept / "energy-result.json").string())), energy);
    EXPECT_NE(r.output.find((kept / "layout-result.json").string()), std::string::npos);  // listed on stdout
  }
  // More spacing, fewer tables; more watts, more MWp from the same tables.
  EXPECT_GT(std::stoll(rows[0].at("tables")), std::stoll(rows[2].at("tables")));
  // Rows 0 and 1 share the spacing and differ in wattage; rows 0 and 2 share the wattage and
  // differ in spacing. Each check therefore changes one parameter.
  EXPECT_EQ(rows[0].at("tables"), rows[1].at("tables"));
  EXPECT_LT(std::stod(rows[0].at("mwp_dc")), std::stod(rows[1].at("mwp_dc")));

  // The workbook is read by a separate library, not by the project's own code. The script prints
  // the sheet names and the rows' values as one JSON object, which is parsed below.
  const auto book = run_tool({"/usr/bin/python3", "-c", R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(json.dumps({"sheets": book.sheetnames,
                  "rows": [list(r) for r in book["Sweep"].iter_rows(values_only=True)]}))
)PY",
                              (out / "sweep.xlsx").string()},
                             "python3-openpyxl");
  ASSERT_TRUE(book) << book.error();
  ASSERT_EQ(book->status, 0) << book->output;
  const json read = json::parse(book->output);
  EXPECT_EQ(read["sheets"], json::array({"Sweep"}));
  // The header and four variants.
  ASSERT_EQ(read["rows"].size(), 5u);
  EXPECT_EQ(read["rows"][0][0], "Variant");
  EXPECT_EQ(read["rows"][0][1], "row_spacing");
  EXPECT_EQ(read["rows"][0][4], "MWp DC");
  for (std::size_t k = 0; k < 4; ++k) {
    // Cells are found by position here: 1 is row_spacing, 3 the status, 4 the MWp DC and 8 the
    // first year's energy. The CSV they are compared with was checked against the separate runs
    // above.
    const json& cells = read["rows"][k + 1];
    EXPECT_EQ(cells[1].get<double>(), spacing[k]);
    EXPECT_EQ(cells[3], "done");
    EXPECT_CLOSE(cells[4].get<double>(), std::stod(rows[k].at("mwp_dc")));
    EXPECT_CLOSE(cells[8].get<double>(), std::stod(rows[k].at("year_1_energy_kwh")));
  }
}

// Each case must end with its own status and message, without a progress line and without a table.
// Status 1 is for input that cannot be swept, 2 for a wrong command line. In 400:2000:400 the
// message names 1200, the first value above the limit of 1000.
TEST_F(SweepCommand, RefusesBadInputBeforeLayingAnythingOut) {
  const auto out = (dir / "out").string();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--vary", "row_spacing=0.5:8:0.5"},
       1,
       "row_spacing=0.5: row_spacing must be a number from 1 to 50, or null"},
      {{"--vary", "tilt_angle=10,20", "--vary", "module.wattage=400:2000:400"},
       1,
       "module.wattage=1200: module.wattage must be a number from 50 to 1000"},
      {{"--vary", "row_spacing=5:6:0"}, 1, "--vary row_spacing: the step of a range must be above 0"},
      {{"--vary", "colour=red"}, 1, "colour is not a layout parameter"},
      {{"--vary", "row_spacing=8", "--weather", std::string(TESSARAY_SOURCE_DIR) + "/testdata/not-a-zip.txt"},
       1,
       "not-a-zip.txt: "},
      {{}, 2, "--vary is required"},
      {{"--vary", "row_spacing=8", "--threads", "0"}, 2, "--threads must be a whole number from 1 to 256"},
  };
  for (const auto& c : cases) {
    // The shared arguments are valid, so what the case adds, or in the empty case the missing
    // --vary, is the one cause of the refusal.
    std::vector<std::string> args = {"sweep", "--kmz", site, "--params", base.string(), "--out", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cloud(args);
    EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // Progress lines begin with the variant's number and the count, so this text would appear if
    // the first variant had been computed.
    EXPECT_EQ(r.output.find("variant 1/"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "out" / "sweep.csv")) << c.says;
  }
}

// One thread, the flag raised as the first variant ends: the first keeps its figures, the others
// are cancelled, and the table says so.
TEST(Sweep, CancelledMidwayKeepsTheFinishedVariants) {
  // Calls run_sweep directly instead of the executable, because the flag has to rise at an exact
  // moment, inside the callback.
  const auto boundaries = batch::read_site(site);
  ASSERT_TRUE(boundaries) << boundaries.error();
  const auto variants = make_variants(fixed_tilt_params(), {*parse_vary("row_spacing=8:10:1")});
  ASSERT_TRUE(variants) << variants.error();
  std::atomic<bool> cancel{false};
  std::vector<std::size_t> told;
  SweepOptions options;
  // One worker makes the result certain: with a second, another variant could already be under way
  // when the flag rises. It also lets the callback fill `told` without a lock.
  options.threads = 1;
  options.cancel = &cancel;
  options.on_variant = [&](const Variant& v, const VariantOutcome& o, const batch::SiteLayout& layout) {
    told.push_back(v.index);
    EXPECT_EQ(o.status, "done");
    EXPECT_EQ(layout.document.size(), 1u);
    // Set on the worker's thread before it returns to its loop. The loop asks for the flag before
    // claiming an index, so variants 1 and 2 are not started.
    cancel = true;
  };
  const auto outcomes = run_sweep(*boundaries, *variants, options);
  ASSERT_EQ(outcomes.size(), 3u);
  // Cancelled variants are not reported to the callback, so index 0 stands alone.
  EXPECT_EQ(told, std::vector<std::size_t>{0});
  EXPECT_EQ(outcomes[0].status, "done");
  ASSERT_TRUE(outcomes[0].figures);
  EXPECT_GT(outcomes[0].figures->mwp_dc, 1);
  EXPECT_FALSE(outcomes[0].figures->year_1_energy_kwh);  // no weather, no energy
  EXPECT_EQ(outcomes[0].figures->to_json()["year1EnergyKwh"], nullptr);
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_EQ(outcomes[k].status, "cancelled");
    EXPECT_FALSE(outcomes[k].figures);
  }
  const auto rows = read_csv(sweep_csv(*variants, outcomes));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("status"), "done");
  EXPECT_CLOSE(std::stod(rows[0].at("mwp_dc")), outcomes[0].figures->mwp_dc);
  // An absent figure is an empty cell, not a 0 that could be read as a result. A cancelled row
  // still has its status, and its figures are empty in the same way.
  EXPECT_EQ(rows[0].at("year_1_energy_kwh"), "");
  EXPECT_EQ(rows[2].at("status"), "cancelled");
  EXPECT_EQ(rows[2].at("mwp_dc"), "");

  // A flag raised before the start computes nothing.
  const auto none = run_sweep(*boundaries, *variants, options);
  for (const auto& o : none) EXPECT_EQ(o.status, "cancelled");
}

// Ctrl+C on the executable once the first variant is reported: it stops, writes the table with
// the finished variants' rows and the rest cancelled, and says so.
TEST_F(SweepCommand, InterruptedKeepsTheFinishedVariantsInTheTable) {
  // The process is spawned by hand because the test has to read its progress while it runs and
  // signal it at the right moment.
  const auto out = dir / "sweep";
  // 8:20:0.5 gives 12 / 0.5 + 1 = 25 variants. On one thread they run one after the other, which
  // leaves many to cancel once the first is reported.
  std::vector<std::string> args = {TESSARAY_CLOUD_EXE, "sweep",       "--kmz",  site,
                                   "--params",         base.string(), "--vary", "row_spacing=8:20:0.5",
                                   "--threads",        "1",           "--out",  out.string()};
  // posix_spawn wants an array of char pointers ended by a null. They point into the strings of
  // `args`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the new program. The copy made on its standard error
  // below does not carry the flag and stays open.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  // The child has its own copy of the write end, so this process closes its own next. Left open,
  // it would keep read from reporting end of file when the child exits, and the loop would run on
  // to the deadline.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);

  std::string said;
  bool interrupted = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits a second at most, so the deadline is still tested while the child says nothing.
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // 0 is end of file: the child has closed its standard error, normally by exiting.
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
    // The whole text so far is searched, since one read may end in the middle of a line.
    // `interrupted` keeps the signal to a single one.
    if (!interrupted && said.find("variant 1/25 ") != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
  }
  ::close(fds[0]);
  // A child that outlasts the deadline is killed, as waitpid would otherwise block for as long as
  // it runs.
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(interrupted) << said;
  // False for a process that a signal ended, so this shows that SIGINT was handled and the program
  // left by its own exit.
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 130) << said;
  EXPECT_NE(said.find("stopped; "), std::string::npos) << said;

  const auto rows = read_csv(read_file((out / "sweep.csv").string()));
  // Every variant has a row, computed or not.
  ASSERT_EQ(rows.size(), 25u);
  // Just the first and the last row have a certain status. How far the sweep got before the signal
  // took effect depends on timing, so for the rows between the loop checks only that each one
  // marked done was also reported on standard error.
  EXPECT_EQ(rows[0].at("status"), "done");
  EXPECT_GT(std::stod(rows[0].at("mwp_dc")), 1);
  EXPECT_EQ(rows[24].at("status"), "cancelled");
  EXPECT_EQ(rows[24].at("mwp_dc"), "");
  for (const auto& row : rows) {
    if (row.at("status") != "done") continue;
    EXPECT_NE(said.find("variant " + row.at("variant") + "/25 "), std::string::npos) << row.at("variant");
  }
  EXPECT_TRUE(fs::exists(out / "sweep.xlsx"));
}

}  // namespace
}  // namespace tessaray::cloud::sweep
