// The samples in samples/ as a newcomer meets them: the sites pass every check of the import
// without a finding, the module and inverter files read completely and add to the catalogue,
// the weather file says it is synthetic and reads as a year, and the multi-plot site gives a
// plausible plant and yield.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/batch/layout_command.hpp"
#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/hardware/catalogue.hpp"
#include "cloud/hardware/file_readers.hpp"
#include "cloud/kmz/kmz.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path samples = TESSARAY_SAMPLES;
const char* multi_plot_site = "kolayat-three-plots.kmz";
const char* weather_file = "kolayat-SYNTHETIC-weather-tmy.csv";

// Binary mode keeps the bytes as they are on disk, which the zipped KMZ needs. A missing sample
// throws with its path, so the test fails there and not later on empty input.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

// The span only views `bytes`, so the string is held in a local until the parser has returned.
std::expected<json, tessaray::cloud::kmz::Failure> parse_site(const char* file) {
  const std::string bytes = read(samples / file);
  return tessaray::cloud::kmz::parse_and_validate(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Compares the shapes attached to each plot with a fixed table. The plots are matched by position,
// so their order in the file counts as well as their names; a shape assigned to the wrong plot
// shows up as two wrong counts.
TEST(Samples, SitesPassEveryCheckOfTheImportWithTheirShapesWhereTheyBelong) {
  struct Plot {
    const char* name;
    std::size_t obstacles, waters, lines;
  };
  struct Case {
    const char* file;
    std::vector<Plot> plots;
  } cases[] = {
      {multi_plot_site,
       {{"Plot A (Khasra 112)", 4, 1, 1},   // three trees and the farm house; the pond; the 33 kV line
        {"Plot B (Khasra 118)", 3, 0, 0},   // a tree, the pump house, the temple
        {"Plot C (Khasra 97)", 1, 1, 1}}},  // the rock outcrop; the seasonal stream; the line
      {"chitradurga-one-plot.kmz", {{"Plot 1 (Survey No. 45)", 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const auto site = parse_site(c.file);
    ASSERT_TRUE(site) << c.file << ": " << site.error().code << " " << site.error().details.dump();
    const json& b = (*site)["boundaries"];
    // An ASSERT, because the loop below indexes `b` up to the expected number of plots.
    ASSERT_EQ(b.size(), c.plots.size()) << c.file;
    for (std::size_t i = 0; i < c.plots.size(); ++i) {
      EXPECT_EQ(b[i]["name"], c.plots[i].name) << c.file;
      EXPECT_EQ(b[i]["obstacles"].size(), c.plots[i].obstacles) << c.plots[i].name;
      EXPECT_EQ(b[i]["water_obstacles"].size(), c.plots[i].waters) << c.plots[i].name;
      EXPECT_EQ(b[i]["line_obstructions"].size(), c.plots[i].lines) << c.plots[i].name;
    }
  }
}

// Reads one sample of each kind and spot-checks a few values, then makes sure that neither is
// already listed, since a sample that is in the catalogue could not show a newcomer how a product
// is added.
TEST(Samples, ModuleAndInverterFilesReadCompletelyAndAreNotInTheCatalogue) {
  using namespace tessaray::cloud::hardware;
  const auto module = read_module_file(read(samples / "sample-bifacial-620.PAN"));
  EXPECT_EQ(module.status, "OK") << module.error.value_or("");
  EXPECT_EQ(module.values["pnomWp"], 620.0);
  EXPECT_EQ(module.values["isBifacial"], true);
  const auto inverter = read_inverter_file(read(samples / "sample-string-350.OND"));
  EXPECT_EQ(inverter.status, "OK") << inverter.error.value_or("");
  EXPECT_EQ(inverter.values["pnomConvKw"], 350.0);
  EXPECT_EQ(inverter.values["topology"], "STRING");

  for (const CatalogueFile& f : catalogue_files()) {
    // The suffix chooses the reader: names ending in .PAN are read as modules, all the others as
    // inverters.
    const auto listed = f.name.ends_with(".PAN") ? read_module_file(f.bytes) : read_inverter_file(f.bytes);
    for (const FileReading* sample : {&module, &inverter}) {
      // Only manufacturer and model together make the same product. Another model of the same
      // manufacturer passes.
      EXPECT_FALSE(listed.values["manufacturer"] == sample->values["manufacturer"] &&
                   listed.values["model"] == sample->values["model"])
          << f.name << " is the same product as a sample";
    }
  }
}

// The notice has to be the very first text of the file, and the reader must still accept the file
// with it in front.
TEST(Samples, WeatherFileSaysItIsSyntheticAndReadsAsAYearAtTheSite) {
  const std::string text = read(samples / weather_file);
  EXPECT_TRUE(text.starts_with("SYNTHETIC WEATHER - NOT MEASURED.")) << text.substr(0, 80);
  const auto series = tessaray::cloud::weather::read_weather_csv(text);
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->file_type, "pvgis_tmy");
  // 365 days of 24 hours are 8,760 values, so a leap day or a missing hour fails.
  EXPECT_EQ(series->hours.size(), 8760u);

  const auto site = parse_site(multi_plot_site);
  ASSERT_TRUE(site);
  ASSERT_TRUE(series->latitude_deg && series->longitude_deg);
  // A difference of 0.02 degrees of latitude is about 2.2 km, which ties the weather to this site
  // and not merely to the region.
  EXPECT_NEAR(*series->latitude_deg, (*site)["centroid_lat"].get<double>(), 0.02);
  EXPECT_NEAR(*series->longitude_deg, (*site)["centroid_lon"].get<double>(), 0.02);

  // About what north-west India's desert receives (1,900 to 2,100 kWh/m² a year, 25 to 28 °C).
  const auto summary = tessaray::cloud::weather::summarize(*series);
  // The limits leave 50 kWh/m² on either side of the range named above.
  EXPECT_GT(summary.annual_ghi_kwh_m2, 1850);
  EXPECT_LT(summary.annual_ghi_kwh_m2, 2150);
  ASSERT_TRUE(summary.annual_avg_temp_c);
  // Accepts 24.5 to 28.5 °C.
  EXPECT_NEAR(*summary.annual_avg_temp_c, 26.5, 2.0);
}

// Gives each test a temporary directory of its own and runs the layout command into its "out"
// folder. The command's error text gathers in `err`, which the assertions print when a run fails.
class SampleLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so it needs a modifiable
    // string, and `dir` can be set only afterwards.
    std::string pattern = (fs::temp_directory_path() / "samples-test-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot turn a passed
    // test into a failed one.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Adds the fixed-tilt parameters and the output folder to the caller's arguments and returns the
  // exit code, 0 for success. `args` is taken by value because it is extended here.
  int layout(std::vector<std::string> args) {
    std::ostringstream out;
    args.insert(args.end(),
                {"--params", (samples / "params-fixed-tilt.json").string(), "--out", (dir / "out").string()});
    return tessaray::cloud::batch::run_layout(args, out, err);
  }
  fs::path dir;
  std::ostringstream err;
};

// Runs the whole command once and checks its two result files against wide limits. They catch a
// wrong unit or a lost plot, yet leave room for small changes in the layout rules.
TEST_F(SampleLayout, MultiPlotSiteWithItsWeatherGivesAPlausiblePlantAndYield) {
  ASSERT_EQ(
      layout({"--kmz", (samples / multi_plot_site).string(), "--weather", (samples / weather_file).string()}),
      0)
      << err.str();
  const json document = json::parse(read(dir / "out" / "layout-result.json"));
  // One entry for each of the three plots that the import test lists for this site.
  ASSERT_EQ(document.size(), 3u) << err.str();
  double mwp = 0;
  for (const json& plot : document) {
    // Fixed tables on this land hold about 1 MWp per hectare.
    const double ha = plot["total_area_m2"].get<double>() / 10'000;
    // The ratio is MWp per hectare, with 10,000 m² to the hectare. A plot of 200,000 m² with 22
    // MWp is 20 ha and gives 1.1, which passes; 11 MWp on it would give 0.55 and fail.
    const double plot_mwp = plot["total_capacity_mwp"].get<double>();
    EXPECT_GT(plot_mwp / ha, 0.6) << plot["boundary_name"];
    EXPECT_LT(plot_mwp / ha, 1.5) << plot["boundary_name"];
    EXPECT_GT(plot["num_las"].get<int>(), 0) << plot["boundary_name"];
    mwp += plot_mwp;
  }
  // The sum over the site guards against plots that each have a plausible density but are far too
  // small.
  EXPECT_GT(mwp, 50);

  const json energy = json::parse(read(dir / "out" / "energy-result.json"));
  const double yield = energy["annual_specific_yield_kwh_kwp"].get<double>();
  const double pr = energy["performance_ratio"].get<double>();
  // Yield and performance ratio are checked separately because one can hide an error in the other.
  // For scale, 2,200 kWh/m² on the tilted plane and 1,760 kWh per kWp make a ratio of 0.80.
  EXPECT_GT(yield, 1600);
  EXPECT_LT(yield, 2100);
  EXPECT_GT(pr, 0.75);
  EXPECT_LT(pr, 0.95);
}

// Runs without --weather, so only the layout result is read here.
TEST_F(SampleLayout, SinglePlotSiteLaysOut) {
  ASSERT_EQ(layout({"--kmz", (samples / "chitradurga-one-plot.kmz").string()}), 0) << err.str();
  const json document = json::parse(read(dir / "out" / "layout-result.json"));
  ASSERT_EQ(document.size(), 1u);
  EXPECT_GT(document[0]["total_capacity_mwp"].get<double>(), 5);
}

// Masts stand on the plot's own land (roads allowed) and never on a table, with the sample's
// radius and with the default one; ICR, inverter and arrester numbers name one thing each on
// the whole site.
TEST_F(SampleLayout, ArrestersStandOnThePlotsOffTheTablesAndNumbersNameOneThing) {
  namespace geo = tessaray::cloud::geo;
  json params = json::parse(read(samples / "params-fixed-tilt.json"));
  // Copied before la_radius is erased, so this one keeps the sample's value.
  const json sample_radius = params;
  params.erase("la_radius");  // the default radius
  const json default_radius = params;
  for (const char* site_file : {multi_plot_site, "chitradurga-one-plot.kmz"})
    for (const json* p : {&sample_radius, &default_radius}) {
      // `p` points at one of the two objects, so comparing addresses is enough to name the case in
      // a failure message.
      SCOPED_TRACE(std::string(site_file) + (p == &default_radius ? ", default radius" : ", sample radius"));
      const auto params_file = dir / "params.json";
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before run_layout opens it.
      std::ofstream(params_file) << p->dump();
      std::ostringstream out;
      ASSERT_EQ(tessaray::cloud::batch::run_layout({"--kmz", (samples / site_file).string(), "--params",
                                                    params_file.string(), "--out", (dir / "out").string()},
                                                   out, err),
                0)
          << err.str();
      const json document = json::parse(read(dir / "out" / "layout-result.json"));
      const auto site = parse_site(site_file);
      ASSERT_TRUE(site);
      const json& boundaries = (*site)["boundaries"];
      // Layout entries and boundaries are paired by index below, so their counts must agree first.
      ASSERT_EQ(document.size(), boundaries.size());

      // Declared outside the loop over the plots: a number used on two plots must collide, not
      // only one used twice on the same plot.
      std::map<std::string, std::set<long long>> numbers;
      std::size_t masts = 0;
      for (std::size_t i = 0; i < document.size(); ++i) {
        const json& plot = document[i];
        const json& b = boundaries[i];
        // The first corner of the boundary sets the projection. The land, tables and masts of the
        // plot all go through this one, so they share one plane measured in metres.
        const geo::UtmProjection utm(b["coords"][0][0].get<double>(), b["coords"][0][1].get<double>());
        geo::Geos geos;
        // Turns a list of longitude and latitude pairs into a polygon in that plane.
        auto ring = [&](const json& lonlat) {
          geo::Ring r;
          for (const json& q : lonlat) r.push_back({q[0].get<double>(), q[1].get<double>()});
          return geos.polygon(utm.forward(r));
        };
        // Grown by 1 cm, so that a mast standing exactly on the boundary is not refused over
        // rounding in the coordinates.
        const geo::Geom land = geos.buffer(ring(b["coords"]).get(), 0.01);
        // Preparing the land once makes the repeated covers() tests cheap. The prepared form
        // refers to `land`, which therefore has to outlive it.
        const geo::Prepared on_land = geos.prepare(land.get());
        std::vector<geo::Geom> tables;
        for (const json& t : plot["placed_tables_wgs84"]) tables.push_back(ring(t));
        // With the tables merged into one geometry, each mast needs a single intersection.
        const geo::Geom all_tables = geos.unite(std::move(tables));
        for (const json& m : plot["placed_las_wgs84"]) {
          const geo::Geom mast = ring(m);
          EXPECT_TRUE(geos.covers(on_land.get(), mast.get())) << plot["boundary_name"] << " mast " << masts;
          // A limit of 1e-4 m², one square centimetre, lets a mast touch the edge of a table but
          // not stand on it.
          EXPECT_LT(geos.area(geos.intersection(mast.get(), all_tables.get()).get()), 1e-4)
              << plot["boundary_name"] << " mast " << masts << " on a table";
          ++masts;
        }
        for (const char* list : {"placed_icrs", "placed_string_inverters", "placed_las"})
          for (const json& r : plot[list])
            EXPECT_TRUE(numbers[list].insert(r["index"].get<long long>()).second)
                << list << " " << r["index"] << " twice";
      }
      // Without any mast the checks above would pass without having tested anything.
      EXPECT_GT(masts, 0u);
      for (const auto& [list, seen] : numbers) {
        // The set holds distinct numbers, so starting at 1 and ending at its own size means 1 to n
        // without a gap: {1, 2, 4} has size 3 but ends at 4 and fails. A list gets a set only when
        // a number is inserted, so begin() is valid here.
        EXPECT_EQ(*seen.begin(), 1) << list;
        EXPECT_EQ(*seen.rbegin(), static_cast<long long>(seen.size())) << list;
      }
    }
}

}  // namespace
