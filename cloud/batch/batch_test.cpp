// `tessaray-cloud layout` as engineers run it: the real executable, a site and a parameter file
// in, the layout result and the exports out; bad input refused with a message naming the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "cloud/exports/testing/peer_tools.hpp"
#include "cloud/exports/testing/three_plot_layout.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessaray::cloud::exports::testing::fixed_tilt_params;
using tessaray::cloud::exports::testing::read_file;
using tessaray::cloud::exports::testing::run_tool;

// Each test gets a folder of its own, which holds its input files and whatever the executable
// writes. The executable's path and the fixture folders arrive as preprocessor macros, so the
// build has to define them for this file to compile.
class LayoutCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // names the real folder only after the call. If it fails, the assertion leaves SetUp before
    // dir is set.
    std::string pattern = (fs::temp_directory_path() / "batch-test-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed cleanup here instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to the executable.
    std::ofstream(dir / name) << text;
    return dir / name;
  }
  // Puts the executable and its subcommand in front of the given options. If the tool cannot be
  // run, the test is marked as failed and gets a default result. ADD_FAILURE is used because the
  // fatal assertions only compile in functions that return void.
  tessaray::cloud::exports::testing::ToolResult layout(std::vector<std::string> args) {
    args.insert(args.begin(), {TESSARAY_CLOUD_EXE, "layout"});
    auto r = run_tool(args, "(built by this project)", std::chrono::seconds(120));
    if (!r) {
      ADD_FAILURE() << r.error();
      return {};
    }
    return *r;
  }
  fs::path dir;
  const std::string site = std::string(TESSARAY_FIXTURES) + "/three-plots.kmz";
  const std::string module_file = std::string(TESSARAY_SOURCE_DIR) + "/testdata/hardware/bifacial-bom.PAN";
  const std::string inverter_file = std::string(TESSARAY_SOURCE_DIR) + "/testdata/hardware/string-crlf.OND";
};

TEST_F(LayoutCommand, WritesTheResultAndTheExportsOfEveryPlot) {
  const auto params = write("params.json", fixed_tilt_params().dump());
  const auto out = dir / "out";
  const auto r = layout({"--kmz", site, "--params", params.string(), "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  // The command sends progress to its error stream and file paths to its standard output. These
  // checks and the ones on paths below therefore need r.output to carry both streams.
  for (const char* line : {"plot 1/3 Plot 1: ", "plot 2/3 Plot 2: ", "plot 3/3 Plot 3: ", " tables, "})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;

  const json document = json::parse(read_file((out / "layout-result.json").string()));
  ASSERT_EQ(document.size(), 3u);
  EXPECT_EQ(document[2]["boundary_name"], "Plot 3");
  EXPECT_GT(document[0]["dc_cable_runs"].size(), 0u);
  // The opening bytes show that each export is of its own kind without comparing whole files: KMZ
  // and XLSX are ZIP archives and start with PK, and 999 is the DXF group code for a comment.
  const struct {
    const char* file;
    const char* starts;
  } files[] = {{"layout.kmz", "PK"},
               {"layout-report.pdf", "%PDF"},
               {"layout.dxf", "999"},
               {"bill-of-quantities.xlsx", "PK"},
               {"bill-of-quantities.csv", "scope,item,detail,quantity,unit\r\n"}};
  for (const auto& f : files) {
    EXPECT_TRUE(read_file((out / f.file).string()).starts_with(f.starts)) << f.file;
    EXPECT_NE(r.output.find((out / f.file).string()), std::string::npos) << f.file;  // listed on stdout
  }
  const auto info = run_tool({"pdfinfo", (out / "layout-report.pdf").string()}, "poppler-utils");
  ASSERT_TRUE(info) << info.error();
  // The title joins the stem of the site file, "three-plots", with the layout name, which ends in
  // the creation time. The pattern takes any four-digit year so that the test does not depend on
  // the day it runs.
  EXPECT_TRUE(std::regex_search(info->output, std::regex(R"(Title:\s+three-plots - Layout @ \d{4}-)")))
      << info->output;
}

TEST_F(LayoutCommand, WithAWeatherFileWritesTheEnergyResultAndItsCsv) {
  const auto params = write("params.json", fixed_tilt_params().dump());
  std::string weather = "time,ghi,temperature\n";
  for (int h = 0; h < 24; ++h) {
    // A triangular day: 900 at noon, falling by a seventh of that per hour to about 129 at 6:00
    // and 18:00, and zero at night. The dark hours matter because the coldest temperature is
    // sought among the sunny ones.
    const double ghi = h >= 6 && h <= 18 ? 900.0 * (1.0 - std::abs(h - 12) / 7.0) : 0.0;
    weather += "2023-06-21 " + std::string(h < 10 ? "0" : "") + std::to_string(h) + ":00," +
               std::to_string(ghi) + ",25\n";
  }
  const auto good = write("weather.csv", weather).string();
  const auto out = dir / "out";
  const auto r = layout({"--kmz", site, "--params", params.string(), "--weather", good, "--module",
                         module_file, "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  // String sizing for the weather's temperatures: 25 °C in every hour, so the coldest sunny hour is
  // 25 °C and 28 modules stay at 28 · 52.1 V.
  const json sizing = json::parse(read_file((out / "layout-result.json").string()))[0]["string_sizing"];
  EXPECT_EQ(sizing["temperature_source"], "weather_year");
  EXPECT_EQ(sizing["design_min_temp_c"], 25.0);
  // The air stays at 25 °C, so a figure above 40 °C shows that the heating of the cells by the sun
  // is counted.
  EXPECT_GT(sizing["design_max_cell_temp_c"].get<double>(), 40.0);
  EXPECT_NEAR(sizing["string_voc_max_v"].get<double>(), 28 * 52.1, 0.05);
  // 28 · 52.1 V is 1,458.8 V, which stays under the module's 1,500 V. At the default −10 °C the
  // same strings would break that limit, so "ok" also shows that the weather's temperatures were
  // used.
  EXPECT_EQ(sizing["status"], "ok");
  const json energy = json::parse(read_file((out / "energy-result.json").string()));
  EXPECT_GT(energy["year_1_energy_kwh"].get<double>(), 0);
  // "manual" is the source name that the command-line layout passes to the energy step for a
  // weather file given by hand.
  EXPECT_EQ(energy["irradiance_source"], "manual");
  EXPECT_TRUE(read_file((out / "energy-15min.csv").string()).starts_with("DateTime,"));
  const auto text = run_tool({"pdftotext", (out / "layout-report.pdf").string(), "-"}, "poppler-utils");
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->output.find("P90"), std::string::npos) << text->output;

  // A file that is not weather is refused before anything is laid out.
  const auto bad = write("bad.csv", "name,colour\nA,red\n").string();
  const auto refused =
      layout({"--kmz", site, "--params", params.string(), "--weather", bad, "--out", (dir / "o2").string()});
  // Status 1 marks unusable input. The missing "plot 1/3" line below proves the order: the weather
  // is read before the first plot is computed.
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("bad.csv: "), std::string::npos) << refused.output;
  EXPECT_EQ(refused.output.find("plot 1/3"), std::string::npos) << refused.output;
}

TEST_F(LayoutCommand, SizesTheStringsWithTheModuleAndInverterFiles) {
  const auto params = write("params.json", fixed_tilt_params().dump());
  const auto out = dir / "out";
  const auto r = layout({"--kmz", site, "--params", params.string(), "--module", module_file, "--inverter",
                         inverter_file, "--out", out.string()});
  // A broken voltage limit is a finding and not a refusal, so the command still ends with 0 and
  // writes its files.
  ASSERT_EQ(r.status, 0) << r.output;
  // Voc 52.1 V at −150 mV/°C is 57.35 V at the default −10 °C: 26 modules fit under 1,500 V, and
  // the layout's 28 reach 1,606 V.
  for (const char* line :
       {"string sizing: 28 modules per string (allowed 14 to 26), highest Voc 1,606 V at \u221210 \u00b0C",
        "limit broken: Strings of 28 modules reach 1,606 V at \u221210 \u00b0C, above the module's 1,500 V"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  const json document = json::parse(read_file((out / "layout-result.json").string()));
  // Sizing is stored in the result of each plot, while the terminal shows it once, so the document
  // is checked plot by plot.
  for (const json& plot : document) {
    EXPECT_EQ(plot["string_sizing"]["status"], "limits_broken");
    EXPECT_EQ(plot["string_sizing"]["inverter"]["vdc_max_v"], 1650.0);
  }
  const std::string csv = read_file((out / "bill-of-quantities.csv").string());
  // The searched text stops after the detail column, before the quantity, so the counts may change
  // without breaking this test.
  EXPECT_NE(csv.find("Plant,String inverters,Inverta Test IT-320K-HV,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("Plant,Modules,Sunward Test SW-580-BG,"), std::string::npos) << csv;

  // Without a module file the check says what it needs.
  const auto bare = layout({"--kmz", site, "--params", params.string(), "--out", (dir / "o2").string()});
  // The module file is optional: without it the layout is still written, and only the sizing line
  // changes.
  ASSERT_EQ(bare.status, 0) << bare.output;
  EXPECT_NE(bare.output.find("string sizing: String sizing needs a module file (.PAN)"), std::string::npos)
      << bare.output;
}

TEST_F(LayoutCommand, RefusesBadInputWithAClearMessage) {
  auto bad_member = fixed_tilt_params();
  // The rest of the parameters stay valid, so the refusal has to name this one member.
  bad_member["module"]["length"] = 99;
  const auto good = write("good.json", fixed_tilt_params().dump()).string();
  const auto member = write("member.json", bad_member.dump()).string();
  // The object is cut off after its first key, so the parser rejects the text itself before any
  // member is looked at.
  const auto not_json = write("not-json.json", "{\"design_type\": ").string();
  const auto out = (dir / "out").string();
  const std::string not_a_zip = std::string(TESSARAY_FIXTURES) + "/not-a-zip.kmz";
  const std::string every_finding = std::string(TESSARAY_FIXTURES) + "/every-finding.kmz";
  // Status 1 stands for input that was read and refused, and 2 for a wrong command line. The last
  // case passes a readable inverter file as the module, so the refusal must come from its kind and
  // not from its syntax.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--kmz", site, "--params", member, "--out", out}, 1, "params.module.length"},
      {{"--kmz", site, "--params", not_json, "--out", out}, 1, "not a JSON object of layout parameters"},
      {{"--kmz", not_a_zip, "--params", good, "--out", out}, 1, "INVALID_KMZ"},
      {{"--kmz", every_finding, "--params", good, "--out", out}, 1, "OVERLAPPING_BOUNDARIES"},
      {{"--kmz", site + ".missing", "--params", good, "--out", out}, 1, ".missing"},
      {{"--kmz", site, "--params", good}, 2, "--out is required"},
      {{"--kmz", site, "--params", good, "--out", out, "--colour", "red"}, 2, "unknown option --colour"},
      {{"--kmz", site, "--params", good, "--out", out, "--module", inverter_file},
       1,
       "This is an inverter file (.OND), not a module file (.PAN)."},
  };
  for (const auto& c : cases) {
    const auto r = layout(c.args);
    EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // The cases that name an output folder share the same one, so a result left by any of them
    // would also show up in the cases after it.
    EXPECT_FALSE(fs::exists(dir / "out" / "layout-result.json")) << c.says;
  }
}

}  // namespace
