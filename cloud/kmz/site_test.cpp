// Telling plot boundaries, obstacles, water bodies and lines apart, and giving each to its plot.
#include <gtest/gtest.h>

#include <cmath>

#include "cloud/geo/utm.hpp"
#include "cloud/kmz/labels.hpp"
#include "cloud/kmz/test_support.hpp"

namespace tessaray::cloud::kmz {
namespace {

using test::folder;
using test::kml;
using test::path;
using test::polygon;
using test::rect;

// Runs the whole reader on a KML body. A refusal is recorded as a failure and an empty ParsedKmz
// returned, so tests check list sizes with ASSERT before indexing.
ParsedKmz site_of(const std::string& body) {
  const std::string text = kml(body);
  auto r = read_site(test::bytes(text));
  if (!r) ADD_FAILURE() << r.error().code << ": " << r.error().message << " " << r.error().details.dump();
  return r ? *r : ParsedKmz{};
}

// Yields a pointer into `s`, which must outlive it. A missing name fails the test but still gives
// an empty boundary to dereference, so the later checks can run.
const ParsedBoundary* named(const ParsedKmz& s, const std::string& name) {
  for (const auto& b : s.boundaries)
    if (b.name == name) return &b;
  ADD_FAILURE() << "no boundary " << name;
  static const ParsedBoundary none;
  return &none;
}

// The table covers the order of the lists ("Plot 3 pond" meets both a boundary and a water word
// and must be water) and whole-word matching: "Treeline" and "Plotter" only begin with a keyword
// and must give nothing.
TEST(Labels, NamesAreReadWordByWordInAnyCase) {
  struct Case {
    const char* name;
    Label label;
  } cases[] = {
      {"Plot 1", Label::Boundary},
      {"BOUNDARY", Label::Boundary},
      {"Khasra 112", Label::Boundary},
      {"Obstacles", Label::Obstacle},
      {"tree", Label::Obstacle},
      {"Keep-out zone", Label::Obstacle},
      {"Transmission corridor", Label::Obstacle},
      {"village POND", Label::Water},
      {"Ponds", Label::Water},
      {"Water body 2", Label::Water},
      {"Plot 3 pond", Label::Water},
      {"Building on plot 2", Label::Obstacle},
      {"Outline", Label::None},
      {"Untitled Polygon", Label::None},
      {"Treeline", Label::None},
      {"Plotter", Label::None},
      {"", Label::None},
  };
  for (const Case& c : cases) EXPECT_EQ(label_of_name(c.name), c.label) << c.name;

  KmlPlacemark pm;
  pm.folders = {"Stuff", "Obstacles", "Plots"};  // innermost first: the nearest label wins
  EXPECT_EQ(label_of(pm), Label::Obstacle);
  pm.name = "Plot 7";  // the placemark's own name wins over its folders
  EXPECT_EQ(label_of(pm), Label::Boundary);
  EXPECT_TRUE(names_a_line("33 kV line"));
  EXPECT_TRUE(names_a_line("Fence"));
  EXPECT_FALSE(names_a_line("Plot outline"));
}

// Each polygon takes a different route to its kind. "Tank 4" matches no keyword and becomes water
// through the folder "Water", while the outer "Survey" says nothing.
TEST(Site, ClassifiesByNameFolderAndContainment) {
  const ParsedKmz s =
      site_of(polygon("North field", rect(0, 0, 600, 400)) +  // no label, not inside anything: a plot
              polygon("Untitled Polygon", rect(100, 100, 130, 130)) +  // no label, inside: an obstacle
              polygon("Untitled Polygon", rect(700, 0, 1000, 300)) +   // no label, outside: another plot
              folder("Survey", folder("Water", polygon("Tank 4", rect(200, 200, 260, 260)))) +
              folder("Plots", polygon("Shed", rect(300, 50, 320, 70)) +     // own name beats the folder
                                  polygon("", rect(0, -500, 400, -100))));  // unnamed plot from the folder
  ASSERT_EQ(s.boundaries.size(), 3u);
  EXPECT_EQ(s.boundaries[0].name, "North field");
  EXPECT_EQ(s.boundaries[1].name, "Untitled Polygon");
  // An unnamed boundary is numbered by its place among all boundaries, not among the unnamed ones.
  EXPECT_EQ(s.boundaries[2].name, "Boundary 3");
  const auto& north = s.boundaries[0];
  EXPECT_EQ(north.obstacles.size(), 2u);     // the untitled square and the shed, in document order
  ASSERT_EQ(north.obstacles[0].size(), 5u);  // as written, closed
  EXPECT_NEAR(north.obstacles[0][0].x, test::degrees({{100, 100}})[0].x, 1e-9);
  ASSERT_EQ(north.water_obstacles.size(), 1u);
  EXPECT_TRUE(s.boundaries[1].obstacles.empty());
  EXPECT_TRUE(s.boundaries[2].water_obstacles.empty());
}

TEST(Site, AnExplicitBoundaryInsideAnotherStaysABoundary) {
  // Both are labelled plots: containment does not demote a labelled boundary (it is then an
  // overlap for the rules to report).
  const std::string text =
      kml(polygon("Plot 1", rect(0, 0, 600, 400)) + polygon("Plot 2", rect(100, 100, 200, 200)));
  auto r = read_site(test::bytes(text));
  // Reading must fail here: the second plot lies wholly in the first, so they share its full
  // 10,000 m2, far above the default 1 m2 tolerance.
  ASSERT_FALSE(r);
  EXPECT_FALSE(test::finding(r.error(), "OVERLAPPING_BOUNDARIES").is_null());
}

// Both outlines measure 200,000 m2, and an obstacle may be at most 99% of its plot, or 198,000 m2,
// so neither can be held by the other.
TEST(Site, APlotDrawnTwiceIsAnOverlapNotAnObstacle) {
  const std::string text = kml(polygon("Untitled Polygon", rect(0, 0, 500, 400)) +
                               polygon("Untitled Polygon", rect(0, 0, 500, 400)));
  auto r = read_site(test::bytes(text));
  ASSERT_FALSE(r);
  const auto pair = test::finding(r.error(), "OVERLAPPING_BOUNDARIES")["details"]["pairs"][0];
  EXPECT_EQ(pair["b"], "Untitled Polygon (2)");
  EXPECT_NEAR(pair["overlap_pct_of_a"].get<double>(), 100.0, 0.01);
}

// Two kinds of number are at work: parts of one placemark are numbered from 1, as in "Farm (1)",
// while a repeated name from another placemark leaves the first as it is and gives the second
// "(2)".
TEST(Site, NamesAreUniqueAndMultiGeometryPartsNumbered) {
  const auto ring = [](const geo::Ring& m) {
    return "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + test::coordinates(m) +
           "</coordinates></LinearRing></outerBoundaryIs></Polygon>";
  };
  const ParsedKmz s = site_of("<Placemark><name>Farm</name><MultiGeometry>" + ring(rect(0, 0, 300, 300)) +
                              "<MultiGeometry>" + ring(rect(400, 0, 700, 300)) + "</MultiGeometry>" +
                              ring(rect(100, 100, 120, 120)) +  // inside part 1: an obstacle, not a part
                              "</MultiGeometry></Placemark>" + polygon("Plot", rect(0, 400, 300, 700)) +
                              polygon("Plot", rect(400, 400, 700, 700)));
  std::vector<std::string> names;
  for (const auto& b : s.boundaries) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Farm (1)", "Farm (2)", "Plot", "Plot (2)"}));
  EXPECT_EQ(s.boundaries[0].obstacles.size(), 1u);
}

// The two holes and the separately drawn tree end up in one list of three, holes ahead whatever
// the order of placemarks.
TEST(Site, HolesAreObstaclesOfTheirPlot) {
  const ParsedKmz s =
      site_of(polygon("Plot", rect(0, 0, 500, 500), {rect(100, 100, 150, 150), rect(300, 300, 320, 320)}) +
              folder("Obstacles", polygon("Tree", rect(400, 50, 410, 60))));
  ASSERT_EQ(s.boundaries.size(), 1u);
  ASSERT_EQ(s.boundaries[0].obstacles.size(), 3u);
  EXPECT_NEAR(s.boundaries[0].obstacles[0][0].x, test::degrees({{100, 100}})[0].x, 1e-9);  // holes first
  EXPECT_EQ(s.boundaries[0].coords.size(), 5u);  // the outline alone
}

// Distances are picked around the 100 m default reach. The cable's ends are 10 m and 30 m sideways
// and 50 m below the plots, giving about 51 m and 58 m, so only the nearer Plot 1 gets it. The
// barn reaches 20 m into both plots and belongs to both.
TEST(Site, ObstaclesWaterAndLinesGoToEveryPlotTheyTouchOrTheNearest) {
  const ParsedKmz s = site_of(
      polygon("Plot 1", rect(0, 0, 400, 400)) + polygon("Plot 2", rect(500, 0, 900, 400)) +
      folder("Lines",
             path("132 kV line", {{-50, 200}, {950, 220}}) +  // crosses both
                 path("Cable", {{410, -50}, {470, -50}}) +    // outside: 51 m from plot 1, 58 m from plot 2
                 path("Far track", {{0, 2000}, {400, 2000}})) +             // beyond reach: no plot
      folder("Obstacles", polygon("Barn", rect(380, 300, 520, 350)) +       // straddles the gap
                              polygon("Shed", rect(910, 100, 950, 140))) +  // 10 m outside plot 2
      folder("Water", polygon("Canal", rect(-300, 0, -280, 400))));         // 280 m away: no plot
  const auto* p1 = named(s, "Plot 1");
  const auto* p2 = named(s, "Plot 2");
  // The power line and the cable; Plot 2 has the power line alone.
  EXPECT_EQ(p1->line_obstructions.size(), 2u);
  EXPECT_EQ(p2->line_obstructions.size(), 1u);
  EXPECT_EQ(p1->obstacles.size(), 1u);
  EXPECT_EQ(p2->obstacles.size(), 2u);
  EXPECT_TRUE(p1->water_obstacles.empty());
  EXPECT_TRUE(p2->water_obstacles.empty());
}

TEST(Site, ClosedPathsLabelledAsAreasAreAreas) {
  // Five points with the first repeated: closed, so only the name decides whether it is an area.
  const geo::Ring loop = {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 0}};
  const ParsedKmz s = site_of(
      path("Plot boundary", loop) + path("Pond edge", {{100, 100}, {150, 100}, {150, 150}, {100, 100}}) +
      path("Plot fence", loop) +                                         // a fence stays a line
      path("Untitled Path", {{10, 10}, {20, 10}, {20, 20}, {10, 10}}));  // no label: a line
  ASSERT_EQ(s.boundaries.size(), 1u);
  EXPECT_EQ(s.boundaries[0].water_obstacles.size(), 1u);
  // The fence and the untitled path, both touching the plot.
  EXPECT_EQ(s.boundaries[0].line_obstructions.size(), 2u);
}

TEST(Site, CentroidIsTheAreaWeightedCentreInDegrees) {
  // A 300 x 300 m plot and a 100 x 100 m plot: the centre lies nine tenths of the way to the big one.
  const ParsedKmz s =
      site_of(polygon("Plot 1", rect(0, 0, 300, 300)) + polygon("Plot 2", rect(1000, 0, 1100, 100)));
  // The areas 90,000 and 10,000 m2 give weights 9 and 1, so the centre is x = (1350 + 1050) / 10 =
  // 240 and y = (1350 + 50) / 10 = 140.
  const geo::XY expected = test::degrees({{(9 * 150.0 + 1050) / 10, (9 * 150.0 + 50) / 10}})[0];
  EXPECT_NEAR(s.centroid_lon, expected.x, 1e-7);
  EXPECT_NEAR(s.centroid_lat, expected.y, 1e-7);
}

TEST(Site, WireFormRoundTrips) {
  const ParsedKmz s =
      site_of(polygon("Plot 1", rect(0, 0, 300, 300), {rect(10, 10, 20, 20)}) +
              path("Line", {{-10, 50}, {310, 60}}) + folder("Ponds", polygon("P", rect(100, 100, 120, 120))));
  const nlohmann::json wire = to_json(s);
  EXPECT_EQ(wire["boundaries"][0]["water_obstacles"].size(), 1u);
  EXPECT_EQ(wire["boundaries"][0]["coords"][0].size(), 2u);
  auto back = from_json(wire);
  ASSERT_TRUE(back) << back.error();
  // Compared in wire form, so the check covers what to_json() writes.
  EXPECT_EQ(to_json(*back), wire);

  nlohmann::json broken = wire;
  // A point with one number must be refused, and the message must give the full path down to the
  // bad point.
  broken["boundaries"][0]["obstacles"][0][2] = {1.0};
  auto r = from_json(broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "boundaries[0].obstacles[0][2]: expected [lon, lat]");
  // Starts again from the intact document, or the earlier damage alone would make the read fail.
  broken = wire;
  broken.erase("centroid_lat");
  EXPECT_FALSE(from_json(broken));
}

}  // namespace
}  // namespace tessaray::cloud::kmz
