// The site rules: each finding, its members and its tolerances.
#include <gtest/gtest.h>

#include "cloud/kmz/test_support.hpp"

namespace tessaray::cloud::kmz {
namespace {

using nlohmann::json;
using test::folder;
using test::kml;
using test::path;
using test::polygon;
using test::rect;

// Reads a site that must be refused and returns the refusal. ADD_FAILURE is used because the
// ASSERT macros return without a value and so cannot stand in a function with a result.
Failure refusal(const std::string& body) {
  const std::string text = kml(body);
  auto r = read_site(test::bytes(text));
  if (r) {
    ADD_FAILURE() << "the site was accepted";
    return {};
  }
  return r.error();
}

// Keeps the order of the findings, so comparing the result also checks the order in which the
// rules are reported.
std::vector<std::string> codes(const Failure& f) {
  std::vector<std::string> out;
  for (const auto& e : f.details["failures"]) out.push_back(e["code"]);
  return out;
}

// One site breaks four rules at once. A and B overlap, C has two distinct corners, D is a bowtie,
// E lies on one line and F is a thin sliver. Stone also has two corners and lies inside Plot A, so
// it belongs to a plot and is reported too. This shows that one broken rule does not hide the
// next.
TEST(Findings, EveryRuleWithItsMembers) {
  const Failure f = refusal(
      polygon("Plot A", rect(0, 0, 500, 400)) + polygon("Plot B", rect(400, 0, 900, 400)) +
      polygon("Plot C", {{0, -300}, {200, -300}, {0, -300}}) +
      polygon("Plot D", {{300, -600}, {600, -300}, {600, -600}, {300, -300}}) +
      polygon("Plot E", {{0, -800}, {250, -800}, {500, -800}}) + polygon("Plot F", rect(1000, 0, 1400, 0.2)) +
      folder("Obstacles", polygon("Stone", {{50, 50}, {60, 60}})));
  EXPECT_EQ(f.code, "KMZ_VALIDATION_FAILED");
  EXPECT_EQ(codes(f), (std::vector<std::string>{"DEGENERATE_POLYGON", "SELF_INTERSECTING_POLYGON",
                                                "ZERO_AREA_BOUNDARY", "OVERLAPPING_BOUNDARIES"}));
  for (const auto& e : f.details["failures"]) {
    EXPECT_TRUE(e["message"].is_string() && !e["message"].get<std::string>().empty());
    EXPECT_TRUE(e["details"].is_object());
  }

  // The whole object is compared, so an added or renamed member fails the test. Plot C comes
  // before Stone because boundaries are visited before obstacles.
  EXPECT_EQ(test::finding(f, "DEGENERATE_POLYGON")["details"], json::parse(R"({"degenerate_boundaries": [
              {"boundary": "Plot C", "kind": "boundary", "distinct_vertex_count": 2},
              {"boundary": "Stone", "kind": "obstacle", "distinct_vertex_count": 2}]})"));

  const json crossing =
      test::finding(f, "SELF_INTERSECTING_POLYGON")["details"]["self_intersecting_boundaries"];
  // Plot D alone is listed: the flat plots E and F must not show up as crossing. The two halves of
  // the bowtie have 22,500 m² each but run in opposite directions, so a plain signed sum would
  // give 0 and wrongly make it flat.
  ASSERT_EQ(crossing.size(), 1u);
  EXPECT_EQ(crossing[0]["boundary"], "Plot D");
  EXPECT_EQ(crossing[0]["kind"], "boundary");
  // The location is reported in degrees, so the expected point is converted from metres first. The
  // tolerance of 1e-7 degrees is about one centimetre on the ground.
  const geo::XY cross = test::degrees({{450, -450}})[0];  // where the two edges of the bowtie meet
  EXPECT_NEAR(crossing[0]["location"][0].get<double>(), cross.x, 1e-7);
  EXPECT_NEAR(crossing[0]["location"][1].get<double>(), cross.y, 1e-7);

  // The collinear ring and the 20 cm sliver: effectively no area, each with its true area.
  const json flat = test::finding(f, "ZERO_AREA_BOUNDARY")["details"]["zero_area_boundaries"];
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[0]["boundary"], "Plot E");
  EXPECT_NEAR(flat[0]["area_m2"].get<double>(), 0.0, 0.01);
  EXPECT_EQ(flat[1]["boundary"], "Plot F");
  // 400 m by 0.2 m is 80 m², so this plot is caught by its mean width of about 0.2 m.
  EXPECT_NEAR(flat[1]["area_m2"].get<double>(), 80.0, 0.01);

  // A 100 m strip of two 20 ha plots: 4 ha, a fifth of each, in true square metres.
  const json pairs = test::finding(f, "OVERLAPPING_BOUNDARIES")["details"]["pairs"];
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0]["a"], "Plot A");
  EXPECT_EQ(pairs[0]["b"], "Plot B");
  EXPECT_NEAR(pairs[0]["overlap_m2"].get<double>(), 40'000.0, 0.01);
  EXPECT_NEAR(pairs[0]["overlap_pct_of_a"].get<double>(), 20.0, 0.01);
  EXPECT_NEAR(pairs[0]["overlap_pct_of_b"].get<double>(), 20.0, 0.01);
}

TEST(Findings, NoBoundaryAtAllIsAnEmptySite) {
  const Failure only_lines =
      refusal(path("Access track", {{0, 0}, {100, 0}}) +
              "<Placemark><name>Pin</name><Point><coordinates>73.05,26.15</coordinates></Point></Placemark>");
  // A single code shows that the other rules add nothing when there is no boundary to test. The
  // line is still counted in the details, so the message can be told apart from that of a blank
  // file.
  EXPECT_EQ(codes(only_lines), std::vector<std::string>{"EMPTY_KMZ"});
  EXPECT_EQ(test::finding(only_lines, "EMPTY_KMZ")["details"]["line_obstructions"], 1);

  // Polygons that are all labelled obstacles or water give no plot either.
  const Failure only_ponds = refusal(folder("Ponds", polygon("P1", rect(0, 0, 50, 50))));
  EXPECT_EQ(codes(only_ponds), std::vector<std::string>{"EMPTY_KMZ"});
  EXPECT_EQ(test::finding(only_ponds, "EMPTY_KMZ")["details"]["water_bodies"], 1);

  const Failure nothing = refusal("");
  EXPECT_EQ(codes(nothing), std::vector<std::string>{"EMPTY_KMZ"});
}

TEST(Findings, TolerancesLeaveSoundSitesAlone) {
  // Returns whether the site was read, and on a refusal prints the details so that the rule
  // responsible can be seen in the test log.
  auto accepted = [](const std::string& body) {
    const std::string text = kml(body);
    auto r = read_site(test::bytes(text));
    if (!r) ADD_FAILURE() << r.error().details.dump();
    return r.has_value();
  };
  // Plots sharing an edge, a narrow but real strip plot, a tiny overlap of half a square metre.
  EXPECT_TRUE(accepted(polygon("Plot 1", rect(0, 0, 500, 400)) + polygon("Plot 2", rect(500, 0, 900, 400))));
  // Twice 15,000 m² over a perimeter of 2,030 m gives a mean width of about 14.8 m, which must
  // stay above the limit for slivers.
  EXPECT_TRUE(accepted(polygon("Strip", rect(0, 0, 1000, 15))));
  EXPECT_TRUE(accepted(
      polygon("Plot 1", rect(0, 0, 500, 400)) +
      polygon("Plot 2", {{499, 399}, {900, 399}, {900, 800}, {499.5, 800}, {499.5, 400}, {500, 399.5}})));
  // Two square metres of overlap are reported.
  const Failure f =
      refusal(polygon("Plot 1", rect(0, 0, 500, 400)) + polygon("Plot 2", rect(499, 398, 900, 800)));
  // The plots share x from 499 to 500 and y from 398 to 400, which is 1 m by 2 m.
  EXPECT_NEAR(test::finding(f, "OVERLAPPING_BOUNDARIES")["details"]["pairs"][0]["overlap_m2"].get<double>(),
              2.0, 0.01);
}

TEST(Findings, AGeometryTheLibraryCannotHandleIsAnUnreadableFileNotABrokenRule) {
  // A plot half way round the equator: its far corners have no UTM position, and GEOS refuses them.
  const std::string text = kml(
      "<Placemark><name>Plot A</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
      "-60,0 120,0 120,10 -60,10 -60,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>");
  auto r = read_site(test::bytes(text));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "INVALID_KMZ");
  // The details hold a reason and no "failures" list, which sets a file that cannot be measured
  // apart from one that was measured and broke a rule.
  EXPECT_EQ(r.error().details, (json{{"reason", "unreadable_geometry"}}));
  EXPECT_TRUE(r.error().message.starts_with("The geometry of the site could not be read: "))
      << r.error().message;
}

TEST(Findings, ListsAreBoundedButCountEverything) {
  std::string body;
  // Each polygon has just two distinct corners, so all 1,005 are degenerate, five more than a list
  // may hold.
  for (int i = 0; i < 1'005; ++i)
    body += polygon("Plot " + std::to_string(i), {{i * 10.0, 0}, {i * 10.0 + 5, 0}});
  const Failure f = refusal(body);
  const json degenerate = test::finding(f, "DEGENERATE_POLYGON");
  EXPECT_EQ(degenerate["details"]["degenerate_boundaries"].size(), 1'000u);
  const std::string msg = degenerate["message"];
  // The three numbers come from different limits: the message counts all 1,005, the list stops at
  // 1,000, and ten names are written out, leaving 995.
  EXPECT_EQ(msg.find("1005 polygons"), 0u) << msg;
  EXPECT_NE(msg.find("and 995 more"), std::string::npos) << msg;
}

TEST(Findings, BrokenObstaclesCountOnlyWhenTheyBelongToAPlot) {
  // A bowtie 40 m wide, wholly inside the 500 m plot, so it gets an owner and its crossing is
  // reported.
  const geo::Ring bowtie = {{100, 100}, {140, 140}, {140, 100}, {100, 140}};
  const Failure f =
      refusal(polygon("Plot", rect(0, 0, 500, 500)) + folder("Obstacles", polygon("Rocks", bowtie)));
  const json crossing =
      test::finding(f, "SELF_INTERSECTING_POLYGON")["details"]["self_intersecting_boundaries"];
  ASSERT_EQ(crossing.size(), 1u);
  EXPECT_EQ(crossing[0]["boundary"], "Rocks");
  EXPECT_EQ(crossing[0]["kind"], "obstacle");

  // The same shape 5 km away touches no plot and is left out.
  geo::Ring far = bowtie;
  // Moves the shape to x from 5,100 to 5,140, far beyond the plot's edge at 500. It still crosses
  // itself, yet without an owner it is passed over and the site is accepted.
  for (auto& p : far) p.x += 5000;
  const std::string text =
      kml(polygon("Plot", rect(0, 0, 500, 500)) + folder("Obstacles", polygon("Rocks", far)));
  auto r = read_site(test::bytes(text));
  ASSERT_TRUE(r);
  // Shows that the shape was not attached to the plot, rather than attached and judged sound.
  EXPECT_TRUE(r->boundaries[0].obstacles.empty());
}

}  // namespace
}  // namespace tessaray::cloud::kmz
