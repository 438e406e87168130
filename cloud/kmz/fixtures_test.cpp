// The built fixtures (build/testdata/) through the public entry point: what each one answers.
#include <gtest/gtest.h>

#include "cloud/kmz/test_support.hpp"

namespace tessaray::cloud::kmz {
namespace {

using nlohmann::json;

std::expected<json, Failure> parse(const std::string& name) {
  return parse_and_validate(test::fixture(name));
}

TEST(Fixtures, UnreadableFilesAreInvalidKmz) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"not-a-zip.kmz", "not_kmz_or_kml"},
      {"no-kml.kmz", "no_kml"},
      {"malformed-xml.kmz", "malformed_xml"},
      {"entity-bomb.kmz", "entity_declarations"},
      {"entity-bomb.kml", "entity_declarations"},
      {"zip-bomb.kmz", "unpacked_too_large"},               // 256 MB declared: refused before reading
      {"zip-bomb-lying-header.kmz", "unpacked_too_large"},  // reading stops past the declared size
      {"over-50MB.kmz", "too_large"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.file);
    ASSERT_FALSE(r) << c.file;
    EXPECT_EQ(r.error().code, "INVALID_KMZ") << c.file;
    EXPECT_EQ(r.error().details["reason"], c.reason) << c.file;
  }
}

TEST(Fixtures, OnePlotAsKmzAndAsBareKml) {
  for (const char* file : {"one-plot.kmz", "one-plot.kml"}) {
    auto r = parse(file);
    ASSERT_TRUE(r) << file << ": " << r.error().message;
    const json& site = *r;
    ASSERT_EQ(site["boundaries"].size(), 1u);
    const json& plot = site["boundaries"][0];
    EXPECT_EQ(plot["name"], "Plot A");
    EXPECT_EQ(plot["coords"].size(), 6u);
    EXPECT_EQ(plot["coords"][1], json::parse("[73.0562046, 26.15]"));
    for (const char* list : {"obstacles", "water_obstacles", "line_obstructions"})
      EXPECT_EQ(plot[list], json::array());
    EXPECT_NEAR(site["centroid_lon"].get<double>(), 73.0531, 0.001);
    EXPECT_NEAR(site["centroid_lat"].get<double>(), 26.1524, 0.001);
  }
}

TEST(Fixtures, ThreePlotsWithObstaclesWaterAndALine) {
  auto r = parse("three-plots.kmz");
  ASSERT_TRUE(r) << r.error().message << r.error().details.dump();
  const json& b = (*r)["boundaries"];
  ASSERT_EQ(b.size(), 3u);
  struct Expect {
    const char* name;
    std::size_t obstacles, waters, lines;
  } expected[] = {{"Plot 1", 2, 1, 0}, {"Plot 2", 1, 0, 1}, {"Plot 3", 2, 1, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i]["name"], expected[i].name);
    EXPECT_EQ(b[i]["obstacles"].size(), expected[i].obstacles) << expected[i].name;
    EXPECT_EQ(b[i]["water_obstacles"].size(), expected[i].waters) << expected[i].name;
    EXPECT_EQ(b[i]["line_obstructions"].size(), expected[i].lines) << expected[i].name;
  }
  EXPECT_EQ(b[1]["line_obstructions"][0], b[2]["line_obstructions"][0]);  // one line crossing both
}

TEST(Fixtures, SouthernSiteWithPrefixesAndMultiGeometry) {
  auto r = parse("southern-site.kmz");
  ASSERT_TRUE(r) << r.error().message << r.error().details.dump();
  const json& b = (*r)["boundaries"];
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]["name"], "Farm Portion 12 (1)");
  EXPECT_EQ(b[1]["name"], "Farm Portion 12 (2)");
  EXPECT_EQ(b[0]["obstacles"].size(), 2u);
  EXPECT_EQ(b[1]["water_obstacles"].size(), 1u);
  EXPECT_EQ(b[0]["line_obstructions"].size(), 1u);
  EXPECT_EQ(b[1]["line_obstructions"].size(), 1u);
  EXPECT_LT((*r)["centroid_lat"].get<double>(), -30.6);
  EXPECT_GT((*r)["centroid_lon"].get<double>(), 24.0);
}

TEST(Fixtures, FiftyPlots) {
  auto r = parse("fifty-plots.kmz");
  ASSERT_TRUE(r) << r.error().message << r.error().details.dump();
  const json& b = (*r)["boundaries"];
  ASSERT_EQ(b.size(), 50u);
  std::size_t obstacles = 0, waters = 0, lines = 0;
  for (const json& p : b) {
    obstacles += p["obstacles"].size();
    waters += p["water_obstacles"].size();
    lines += p["line_obstructions"].size();
  }
  EXPECT_EQ(obstacles, 2000u);
  EXPECT_EQ(waters, 50u);
  EXPECT_EQ(lines, 50u);  // each row's line crosses its ten plots
}

TEST(Fixtures, SitesThatBreakTheRules) {
  auto every = parse("every-finding.kmz");
  ASSERT_FALSE(every);
  EXPECT_EQ(every.error().code, "KMZ_VALIDATION_FAILED");
  std::vector<std::string> codes;
  for (const json& f : every.error().details["failures"]) codes.push_back(f["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"DEGENERATE_POLYGON", "SELF_INTERSECTING_POLYGON",
                                             "ZERO_AREA_BOUNDARY", "OVERLAPPING_BOUNDARIES"}));
  const json pair = test::finding(every.error(), "OVERLAPPING_BOUNDARIES")["details"]["pairs"][0];
  EXPECT_NEAR(pair["overlap_m2"].get<double>(), 40'000, 400);  // drawn with a flat-earth offset: within 1 %

  auto empty = parse("empty.kmz");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().details["failures"][0]["code"], "EMPTY_KMZ");
}

}  // namespace
}  // namespace tessaray::cloud::kmz
