/*
 * Runs whole plots through the engine and checks the JSON that comes out, rather than the single
 * steps. Shared helpers verify three things about a result: its lists line up, its totals match
 * the records, and its geometry, projected back to metres, keeps clear of boundaries, features and
 * other equipment. The parameterised suite applies all three to combinations of site, mounting,
 * topology and cabling. The remaining tests fix single behaviours such as row pitch, input repair,
 * error texts, cancellation and use from several threads.
 */
#include "cloud/layout/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <tuple>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/test_fixtures.hpp"
#include "cloud/layout/thumbnail.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;
using testing::default_params;
using testing::Origin;

// Passed wherever a test doesn't want to stop the engine; being const, it stays false.
const std::atomic<bool> kRunning{false};
const Origin kNorth{-3.0, 40.0};  // on a zone's central meridian: grid north is true north
const Origin kSouth{27.0, -30.0};

// Keeps the order of the JSON pairs, longitude in x and latitude in y, as the projection expects.
geo::Ring ring_of(const json& points) {
  geo::Ring r;
  for (const json& p : points) r.push_back({p[0].get<double>(), p[1].get<double>()});
  return r;
}

// The site and a result, both in metres of the same UTM zone, to check the layout against.
struct Checked {
  geo::Geos geos;
  std::unique_ptr<geo::UtmProjection> utm;
  json result;

  geo::Geom poly(const json& lonlat) const { return geos.polygon(utm->forward(ring_of(lonlat))); }
  geo::Geom line(const json& lonlat) const { return geos.line(utm->forward(ring_of(lonlat))); }
  std::vector<geo::Geom> polys(const char* key) const {
    std::vector<geo::Geom> out;
    for (const json& r : result[key]) out.push_back(poly(r));
    return out;
  }
};

// EXPECT lets the test go on after a failure, so a failed run yields an empty object. Callers
// assert that the result isn't empty before they look into it. The error is only read when the
// check fails, since a successful result has none.
json run(const json& site, const json& params) {
  auto r = compute_plot(site, params, kRunning);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : json::object();
}

void expect_aligned(const json& r) {
  // contains() must come first: reading a missing key of a const json object with [] is not
  // allowed.
  for (const char* key :
       {"boundary_name", "design_type", "total_capacity_mwp", "total_area_m2", "net_layout_area_m2",
        "total_modules", "num_string_inverters", "num_central_inverters", "num_las", "total_dc_cable_m",
        "total_ac_cable_m", "total_ac_cable_trench_m", "plant_ac_capacity_mw", "inverter_capacity_kwp",
        "central_inverter_capacity_kwp", "row_pitch_m", "tilt_angle_deg"})
    EXPECT_TRUE(r.contains(key) && (r[key].is_number() || r[key].is_string())) << key;
  for (const json& t : r["placed_tables"])
    ASSERT_TRUE(t["row_index"].is_number() && t["col_index"].is_number());
  for (const char* key :
       {"placed_icrs", "placed_string_inverters", "dc_cable_runs", "ac_cable_runs", "placed_las"})
    for (std::size_t i = 0; i < r[key].size(); ++i) ASSERT_EQ(r[key][i]["index"], i + 1) << key;
  // An ASSERT here leaves only this helper, not the test that called it, so the checks that follow
  // in the test still run.
  for (const char* key : {"placed_tables", "placed_icrs", "placed_string_inverters", "dc_cable_runs",
                          "ac_cable_runs", "placed_las"}) {
    ASSERT_TRUE(r[key].is_array()) << key;
    EXPECT_EQ(r[key].size(), r[std::string(key) + "_wgs84"].size()) << key;
  }
  EXPECT_EQ(r["placed_las"].size(), r["placed_las_circles_wgs84"].size());
}

// Every figure agrees with the lists it sums.
void expect_consistent_figures(const json& r, const json& params) {
  long long modules = 0, strings = 0;
  for (const json& t : r["placed_tables"]) modules += t["modules"].get<long long>();
  EXPECT_EQ(r["total_modules"], modules);
  EXPECT_NEAR(r["total_capacity_mwp"].get<double>(),
              modules * params["module"]["wattage"].get<double>() / 1e6, 1e-9);
  EXPECT_EQ(r["num_string_inverters"], r["placed_string_inverters"].size());
  EXPECT_EQ(r["num_las"], r["placed_las"].size());
  // Counts the boxes under each central inverter index. The number of different indexes must equal
  // the reported count, so a central inverter without boxes would show up.
  std::map<int, int> boxes_per_central;
  double inverter_max = 0;
  for (const json& inv : r["placed_string_inverters"]) {
    EXPECT_LE(inv["num_strings"].get<int>(), params["max_strings_per_inverter"].get<int>());
    strings += inv["num_strings"].get<long long>();
    inverter_max = std::max(inverter_max, inv["capacity_kwp"].get<double>());
    if (inv.contains("central_inverter_index")) ++boxes_per_central[inv["central_inverter_index"].get<int>()];
  }
  EXPECT_EQ(strings, r["num_strings"].get<long long>()) << "every string reaches an inverter";
  EXPECT_DOUBLE_EQ(r["inverter_capacity_kwp"].get<double>(), inverter_max);
  if (params["design_mode"] == "central_inverter") {
    EXPECT_GT(r["num_central_inverters"].get<int>(), 0);
    EXPECT_EQ(static_cast<int>(boxes_per_central.size()), r["num_central_inverters"].get<int>());
    for (auto [c, n] : boxes_per_central) EXPECT_LE(n, params["max_smb_per_central_inv"].get<int>());
  } else {
    EXPECT_EQ(r["num_central_inverters"], 0);
    EXPECT_EQ(r["central_inverter_capacity_kwp"], 0);
  }
  double dc = 0, ac = 0;
  for (const json& c : r["dc_cable_runs"]) dc += c["length_m"].get<double>();
  for (const json& c : r["ac_cable_runs"]) ac += c["length_m"].get<double>();
  // The engine sums lengths already rounded to the millimetre, so the totals can be compared with
  // the records closely.
  EXPECT_NEAR(r["total_dc_cable_m"].get<double>(), dc, 0.01);
  EXPECT_NEAR(r["total_ac_cable_m"].get<double>(), ac, 0.01);
  if (params["enable_cable_calc"].get<bool>()) {
    // One DC run per string, not per table: a table with two strings accounts for two runs.
    EXPECT_EQ(r["dc_cable_runs"].size(), static_cast<std::size_t>(strings));
    EXPECT_EQ(r["ac_cable_runs"].size(), r["placed_string_inverters"].size());
    EXPECT_GT(r["total_ac_cable_trench_m"].get<double>(), 0);
    // The AC total counts a trunk once for each run that uses it, the trench only once. The strict
    // comparison therefore needs a plot where several inverters share a trunk.
    EXPECT_LT(r["total_ac_cable_trench_m"].get<double>(), ac) << "shared stretches count once";
  } else {
    EXPECT_TRUE(r["ac_cable_runs"].empty());
    EXPECT_TRUE(r["dc_cable_runs"].empty());
    EXPECT_EQ(r["total_ac_cable_trench_m"], 0);
  }
  // Holds only for parameters without an inverter rating, so tests that set one can't use this
  // helper.
  EXPECT_EQ(r["plant_ac_capacity_mw"], 0);  // no inverter rating given
  EXPECT_GT(r["net_layout_area_m2"].get<double>(), 0);
  EXPECT_LE(r["net_layout_area_m2"].get<double>(), r["total_area_m2"].get<double>());
}

// Geometry: tables inside the boundary less the road, clear of every feature's setback and of each
// other; ICRs likewise clear of tables; every table under the arresters' circles.
void expect_sound_geometry(const json& site, const json& params, const json& r) {
  Checked c;
  // The first vertex is enough to pick the zone. The engine uses the plot's centre, but these
  // plots are small and lie well inside one zone, so both work in the same metres.
  const Origin o{site["coords"][0][0].get<double>(), site["coords"][0][1].get<double>()};
  c.utm = std::make_unique<geo::UtmProjection>(o.lon, o.lat);
  c.result = r;
  const double tol = 0.01;  // 1 cm for the round trip through WGS 84
  const geo::Geom boundary = c.poly(site["coords"]);
  // A negative buffer shrinks the boundary. With a 6 m road it shrinks by 5.99 m, so a table
  // exactly on the limit doesn't fail through rounding.
  const geo::Geom inset = c.geos.buffer(boundary.get(), -params["perimeter_road_width"].get<double>() + tol);
  std::vector<geo::Geom> keep_out;
  // The setbacks are written out here: 2 m around obstacles, 5 m around water and 10 m around
  // lines. Each is reduced by the tolerance, so equipment standing exactly at the setback passes.
  for (const json& ring : site["obstacles"]) keep_out.push_back(c.geos.buffer(c.poly(ring).get(), 2.0 - tol));
  for (const json& ring : site["water_obstacles"])
    keep_out.push_back(c.geos.buffer(c.poly(ring).get(), 5.0 - tol));
  for (const json& line : site["line_obstructions"])
    keep_out.push_back(c.geos.buffer(c.line(line).get(), 10.0 - tol));
  // A site without features gets an empty polygon, which intersects nothing, so the checks below
  // need no special case.
  const geo::Geom blocked = keep_out.empty() ? c.geos.empty_polygon() : c.geos.unite(std::move(keep_out));
  const geo::Prepared inside = c.geos.prepare(inset.get());
  const geo::Prepared forbidden = c.geos.prepare(blocked.get());

  auto tables = c.polys("placed_tables_wgs84");
  ASSERT_FALSE(tables.empty());
  double sum = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_TRUE(c.geos.covers(inside.get(), tables[i].get()))
        << "table " << i + 1 << " outside the buildable area";
    EXPECT_FALSE(c.geos.intersects(forbidden.get(), tables[i].get()))
        << "table " << i + 1 << " on an obstruction";
    sum += c.geos.area(tables[i].get());
  }
  std::vector<geo::Geom> copies;
  // unite() takes over the geometries it is given, and the single tables are needed again for the
  // arrester check, so copies go in.
  for (const auto& t : tables) copies.push_back(c.geos.clone(t.get()));
  const geo::Geom all_tables = c.geos.unite(std::move(copies));
  // Overlapping ground counts twice in the sum but once in the union. Two tables of 100 m² that
  // overlap by 5 m² sum to 200 against a union of 195, far beyond the tolerance of about 0.01 m².
  EXPECT_NEAR(c.geos.area(all_tables.get()), sum, 1e-6 * sum + 0.01) << "tables overlap";

  const geo::Prepared table_area = c.geos.prepare(all_tables.get());
  for (const auto& icr : c.polys("placed_icrs_wgs84")) {
    EXPECT_TRUE(c.geos.covers(inside.get(), icr.get()));
    EXPECT_FALSE(c.geos.intersects(forbidden.get(), icr.get()));
    // Measures shared area instead of asking whether the shapes intersect, because shapes that
    // merely touch also intersect. Up to 1 cm² is allowed.
    EXPECT_LT(c.geos.area(c.geos.intersection(icr.get(), all_tables.get()).get()), 1e-4) << "ICR on tables";
  }

  auto circles = c.polys("placed_las_circles_wgs84");
  ASSERT_FALSE(circles.empty());
  // The circles are united first, since a table may be covered by several circles together without
  // lying inside one of them.
  const geo::Geom covered = c.geos.buffer(c.geos.unite(std::move(circles)).get(), tol);
  const geo::Prepared cover = c.geos.prepare(covered.get());
  for (std::size_t i = 0; i < tables.size(); ++i)
    EXPECT_TRUE(c.geos.covers(cover.get(), tables[i].get())) << "table " << i + 1 << " unprotected";
  // Every arrester protects some table, and stands on the plot's land (roads allowed), clear of the
  // features and off the tables.
  for (const json& la : r["placed_las"]) EXPECT_GT(la["tables_covered"].get<int>(), 0);
  // Masts are held to the whole plot, not to the inset used for tables.
  const geo::Geom land = c.geos.buffer(boundary.get(), tol);
  const geo::Prepared on_land = c.geos.prepare(land.get());
  auto masts = c.polys("placed_las_wgs84");
  for (std::size_t i = 0; i < masts.size(); ++i) {
    EXPECT_TRUE(c.geos.covers(on_land.get(), masts[i].get())) << "arrester " << i + 1 << " outside the plot";
    EXPECT_FALSE(c.geos.intersects(forbidden.get(), masts[i].get()))
        << "arrester " << i + 1 << " on a feature";
    EXPECT_LT(c.geos.area(c.geos.intersection(masts[i].get(), all_tables.get()).get()), 1e-4)
        << "arrester " << i + 1 << " on a table";
  }
}

using Variant = std::tuple<std::string, std::string, std::string, bool>;  // site, mounting, mode, cables

// Carries no state of its own; it only gives the parameterised tests a name and a parameter type.
class Invariants : public ::testing::TestWithParam<Variant> {};

TEST_P(Invariants, HoldOnTheFixture) {
  const auto& [which, mounting, mode, cables] = GetParam();
  // The two sites also cover both hemispheres, so equipment is placed on either side of the fixed
  // tables.
  const json site =
      which == "rectangle-north" ? testing::rectangle_site(kNorth, 600, 450) : testing::l_shape_site(kSouth);
  json params = default_params();
  params["design_type"] = mounting;
  params["design_mode"] = mode;
  params["enable_cable_calc"] = cables;
  params["optimize_placement"] = cables;  // half the runs with the boundary-hugging packing
  params["icr_block_mwp"] = 4;            // several blocks on these small plots
  params["la_radius"] = 60;
  const json r = run(site, params);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r["boundary_name"], site["name"]);
  EXPECT_EQ(r["design_type"], mounting);
  // Guards the block setting above: with a single block, the checks would say nothing about
  // splitting the plant.
  EXPECT_GT(r["placed_icrs"].size(), 1u);
  expect_aligned(r);
  expect_consistent_figures(r, params);
  expect_sound_geometry(site, params, r);
}

// Two choices in each of four places make 16 runs. Cabling and boundary-hugging packing switch
// together, so they don't double the number again.
INSTANTIATE_TEST_SUITE_P(Sites, Invariants,
                         ::testing::Combine(::testing::Values("rectangle-north", "l-shape-south"),
                                            ::testing::Values("fixed_tilt", "single_axis_tracker"),
                                            ::testing::Values("string_inverter", "central_inverter"),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and each must be unique. A typical one is
                           // rectangle_north_fixed_tilt_string_inverter_cables.
                           std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param) + "_" +
                                              std::get<2>(info.param) +
                                              (std::get<3>(info.param) ? "_cables" : "");
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// Masts stand on the plot, off the tables, and still cover every table, whatever the radius: the
// lattice's edge points fall outside the plot, and small radii leave little room between tables.
TEST(Arresters, StandOnThePlotOffTheTablesAndCoverEveryTable) {
  struct Case {
    const char* site;
    const char* mounting;
    double radius;
  } cases[] = {
      {"rectangle-north", "fixed_tilt", 100},
      {"rectangle-north", "fixed_tilt", 15},
      {"rectangle-north", "single_axis_tracker", 100},
      {"l-shape-south", "fixed_tilt", 100},
      {"l-shape-south", "fixed_tilt", 200},
      {"l-shape-south", "single_axis_tracker", 35},
  };
  for (const Case& c : cases) {
    // Adds the case to every failure message, as the geometry helper doesn't know which site or
    // radius it is checking.
    SCOPED_TRACE(std::string(c.site) + " " + c.mounting + " radius " + std::to_string(c.radius));
    const json site = std::string(c.site) == "rectangle-north" ? testing::rectangle_site(kNorth, 600, 450)
                                                               : testing::l_shape_site(kSouth);
    json params = default_params();
    params["design_type"] = c.mounting;
    params["la_radius"] = c.radius;
    const json r = run(site, params);
    ASSERT_FALSE(r.empty());
    expect_sound_geometry(site, params, r);
  }
}

// Ring helpers in metres of the plot's zone.
struct Box {
  // Bounds along the axes of the UTM grid, x to the east and y to the north.
  double x0, y0, x1, y1;
};
Box box_of(const geo::UtmProjection& utm, const json& ring) {
  // Starts inside out, so the first point replaces all four bounds.
  Box b{1e300, 1e300, -1e300, -1e300};
  for (const geo::XY p : utm.forward(ring_of(ring))) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

TEST(RowPitch, KeepsRowsShadeFreeFromNineToThreeOnTheWinterSolstice) {
  // 40° latitude, tilt 25°, two portrait modules of 2.38 m (slope 4.78 m with the 2 cm gap):
  // at 09:00 solar time on the winter solstice the sun stands 13.96° high, 41.9° off the row normal,
  // so the pitch is 4.78·cos25° + 4.78·sin25°·0.7437 / tan13.96° = 10.376 m.
  for (const Origin& o : {Origin{-3.0, 40.0}, Origin{27.0, -40.0}}) {
    // Both latitudes are 40° from the equator, so one expected pitch serves north and south.
    json params = default_params();
    params["tilt_angle"] = 25;
    const json r = run(testing::rectangle_site(o, 300, 200), params);
    ASSERT_FALSE(r.empty());
    EXPECT_NEAR(r["row_pitch_m"].get<double>(), 10.376, 0.01) << o.lat;
    EXPECT_EQ(r["tilt_angle_deg"], 25);

    // The rows really stand that far apart.
    const geo::UtmProjection utm(o.lon, o.lat);
    // Keeps the southern edge of the last table seen in each row; tables of one row are expected
    // to stand level.
    std::map<int, double> row_south;
    for (std::size_t i = 0; i < r["placed_tables"].size(); ++i)
      row_south[r["placed_tables"][i]["row_index"].get<int>()] = box_of(utm, r["placed_tables_wgs84"][i]).y0;
    // Without several rows the loop below would check little or nothing, and with none std::next
    // would step past the end.
    ASSERT_GE(row_south.size(), 3u);
    // Scales by the difference in row index, since a row may hold no tables. Rows 3 and 5 must lie
    // 2 · 10.376 = 20.752 m apart. The sign counts too: row indexes must rise towards the north.
    for (auto it = std::next(row_south.begin()); it != row_south.end(); ++it)
      EXPECT_NEAR(it->second - std::prev(it)->second, 10.376 * (it->first - std::prev(it)->first), 0.02);
  }
}

TEST(RowPitch, DerivesTheTiltFromTheLatitudeWhenNoneIsGiven) {
  const json north = run(testing::rectangle_site({-3.0, 40.0}, 300, 200), default_params());
  const json south = run(testing::rectangle_site({27.0, -40.0}, 300, 200), default_params());
  EXPECT_NEAR(north["tilt_angle_deg"].get<double>(), 33.5, 1e-9);  // 0.76·40 + 3.1
  EXPECT_EQ(north["tilt_angle_deg"], south["tilt_angle_deg"]);
  // The reported pitches are rounded to the millimetre, so they are compared within two.
  EXPECT_NEAR(north["row_pitch_m"].get<double>(), south["row_pitch_m"].get<double>(), 2e-3);
}

TEST(RowPitch, StaysBoundedWhereTheWinterSunIsLowOrDown) {
  // At 66° north the solstice sun climbs to only about 90 − 66 − 23.4 = 0.6° at noon and is below
  // the horizon at 09:00. No finite pitch would keep the rows free of shade then, so the engine
  // has to limit it and still place tables.
  const json r = run(testing::rectangle_site({25.0, 66.0}, 400, 400), default_params());
  ASSERT_FALSE(r.empty());
  EXPECT_LE(r["row_pitch_m"].get<double>(), 50.0);
  EXPECT_GT(r["placed_tables"].size(), 0u);
}

TEST(Inputs, RingDirectionClosureAndSelfCrossingAreHandled) {
  const json site = testing::l_shape_site(kSouth);
  const json reference = run(site, default_params());
  json reversed = site;
  json ring = json::array();
  // Walks the ring backwards and then repeats its new first point, so direction and closure change
  // while the shape stays the same.
  for (auto it = site["coords"].rbegin(); it != site["coords"].rend(); ++it) ring.push_back(*it);
  ring.push_back(ring.front());  // closed, clockwise
  reversed["coords"] = ring;
  EXPECT_EQ(run(reversed, default_params())["placed_tables"].size(), reference["placed_tables"].size());

  // A bow-tie boundary is repaired into its two triangles rather than refused.
  json bow_tie = testing::rectangle_site(kNorth, 100, 100);
  // The edges cross at (200, 150), leaving a left and a right triangle of 300 m by 200 m, 30,000
  // m² each. That is ample room for tables once the ring is repaired.
  bow_tie["coords"] = testing::to_lonlat(kNorth, {{0, 0}, {400, 300}, {400, 0}, {0, 300}});
  const json r = run(bow_tie, default_params());
  EXPECT_GT(r["placed_tables"].size(), 0u);
}

TEST(Orientation, FixedRowsFaceTheEquatorAndTheirEquipmentStandsBehindThem) {
  for (const Origin& o : {Origin{-3.0, 40.0}, Origin{27.0, -30.0}}) {
    const bool south = o.lat < 0;
    const json r = run(testing::rectangle_site(o, 400, 300), default_params());
    ASSERT_FALSE(r.empty());
    for (const json& t : r["placed_tables"]) EXPECT_EQ(t["azimuth_deg"], south ? 0 : 180);
    // The inverter stands behind the table beside which it was put: on the side away from the
    // equator. That table is, among those it serves, the one level with it and nearest.
    const geo::UtmProjection utm(o.lon, o.lat);
    // Tables grouped by the inverter their record names. A record names only one inverter, even if
    // the table's strings go to two.
    std::map<int, std::vector<Box>> served;
    for (std::size_t i = 0; i < r["placed_tables"].size(); ++i)
      served[r["placed_tables"][i]["inverter_index"].get<int>()].push_back(
          box_of(utm, r["placed_tables_wgs84"][i]));
    int behind = 0, total = 0;
    for (std::size_t i = 0; i < r["placed_string_inverters"].size(); ++i) {
      const Box inv = box_of(utm, r["placed_string_inverters_wgs84"][i]);
      const double xmid = (inv.x0 + inv.x1) / 2, ymid = (inv.y0 + inv.y1) / 2;
      // The home table is found from the geometry alone: its width must span the inverter's
      // centre, and among such tables the one nearest in y wins.
      const Box* home = nullptr;
      for (const Box& t : served[r["placed_string_inverters"][i]["index"].get<int>()])
        if (t.x0 <= xmid && xmid <= t.x1 &&
            (!home || std::abs((t.y0 + t.y1) / 2 - ymid) < std::abs((home->y0 + home->y1) / 2 - ymid)))
          home = &t;
      // An inverter may have no table above or below it in its group, for instance when the table
      // beside it names another inverter. It is left out of the count.
      if (!home) continue;
      ++total;
      const double table_mid = (home->y0 + home->y1) / 2;
      // Behind means away from the equator: lower y in the south, higher y in the north.
      if (south ? ymid < table_mid : ymid > table_mid) ++behind;
    }
    EXPECT_GT(total, 0);
    // Nine in ten must stand behind, in whole numbers: 18 of 20 passes with 180 ≥ 180, 17 of 20
    // fails with 170.
    EXPECT_GE(behind * 10, total * 9) << "inverters behind their tables at latitude " << o.lat;
  }
}

TEST(Trackers, RunNorthSouthAtTheirPitch) {
  json params = default_params();
  params["design_type"] = "single_axis_tracker";
  const Origin o{-3.0, 40.0};
  const json r = run(testing::rectangle_site(o, 300, 300), params);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r["row_pitch_m"], 5.5);
  EXPECT_EQ(r["tilt_angle_deg"], 55);
  const geo::UtmProjection utm(o.lon, o.lat);
  // Columns, not rows, lie side by side here, because the document swaps the two indexes for
  // trackers. The western edges are compared just as the southern edges of fixed rows are.
  std::map<int, double> column_west;
  for (std::size_t i = 0; i < r["placed_tables"].size(); ++i) {
    const Box b = box_of(utm, r["placed_tables_wgs84"][i]);
    EXPECT_GT(b.y1 - b.y0, 10 * (b.x1 - b.x0)) << "tracker axis not north-south";
    column_west[r["placed_tables"][i]["col_index"].get<int>()] = b.x0;
    EXPECT_EQ(r["placed_tables"][i]["modules"], 56);
  }
  ASSERT_GE(column_west.size(), 3u);
  // Column indexes must rise towards the east, and an empty column widens the expected distance by
  // another 5.5 m.
  for (auto it = std::next(column_west.begin()); it != column_west.end(); ++it)
    EXPECT_NEAR(it->second - std::prev(it)->second, 5.5 * (it->first - std::prev(it)->first), 0.02);
}

TEST(Packing, BoundaryHuggingPackingGainsTablesOnTheFixtures) {
  for (const char* mounting : {"fixed_tilt", "single_axis_tracker"}) {
    json params = default_params();
    params["design_type"] = mounting;
    const json plain = run(testing::l_shape_site(kSouth), params);
    params["optimize_placement"] = true;
    const json packed = run(testing::l_shape_site(kSouth), params);
    const auto a = plain["placed_tables"].size(), b = packed["placed_tables"].size();
    // Equal counts pass, so the packing may gain nothing but must not lose a table.
    EXPECT_GE(b, a) << mounting;
    // Puts the counts in the test report as well, so gains can be followed without reading the
    // console.
    RecordProperty(std::string(mounting) + "_tables", std::to_string(a) + " -> " + std::to_string(b));
    std::cout << mounting << " on the L-shape: " << a << " tables on the common grid, " << b
              << " with boundary-hugging packing\n";
  }
}

TEST(Blocks, SplitThePlantIntoBalancedIcrBlocks) {
  json params = default_params();
  params["icr_block_mwp"] = 2;
  const json r = run(testing::rectangle_site(kNorth, 600, 450), params);
  ASSERT_FALSE(r.empty());
  const double total = r["total_capacity_mwp"];
  const auto icrs = r["placed_icrs"];
  // The engine chooses the number of blocks before the ICRs displace tables, while this total is
  // taken afterwards. The plot must therefore not sit near a rounding step: 11.02 MWp before gives
  // 6 blocks, but 10.98 MWp after would suggest 5.
  EXPECT_EQ(static_cast<long>(icrs.size()), std::lround(total / 2));
  double lo = 1e9, hi = 0, sum = 0;
  for (const json& icr : icrs) {
    lo = std::min(lo, icr["capacity_mwp"].get<double>());
    hi = std::max(hi, icr["capacity_mwp"].get<double>());
    sum += icr["capacity_mwp"].get<double>();
  }
  EXPECT_NEAR(sum, total, 1e-3);
  // Allows the largest block 15 % more than the smallest, such as 2.3 against 2 MWp, because whole
  // tables are shared out and ICRs displace some of them.
  EXPECT_LE(hi / lo, 1.15) << "blocks of " << lo << " to " << hi << " MWp";
}

TEST(Electrical, StringLengthFollowsTheModuleVoltageAndAcCapacityTheInverterRating) {
  json params = default_params();
  params["module"]["voc_v"] = 49.5;  // 49.5 V · (1 + 0.28 % · 35 K) = 54.35 V cold: 27 per string
  // The rating is in kilowatts, so each inverter adds 0.25 MW to the plant's AC capacity.
  params["energy"] = {{"inverter_pnom_kw", 250}};
  const json r = run(testing::rectangle_site(kNorth, 300, 200), params);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r["string_length_modules"], 27);
  EXPECT_EQ(r["placed_tables"][0]["strings"], 2);
  EXPECT_NEAR(r["plant_ac_capacity_mw"].get<double>(), r["num_string_inverters"].get<int>() * 0.25, 1e-9);

  // The same rating now applies to central inverters, and the string combiner boxes must no longer
  // count.
  params["design_mode"] = "central_inverter";
  const json c = run(testing::rectangle_site(kNorth, 300, 200), params);
  EXPECT_NEAR(c["plant_ac_capacity_mw"].get<double>(), c["num_central_inverters"].get<int>() * 0.25, 1e-9);
  // True only if some central inverter gathers more than one box, so it also checks that boxes are
  // grouped.
  EXPECT_GT(c["central_inverter_capacity_kwp"].get<double>(), c["inverter_capacity_kwp"].get<double>());
}

TEST(Errors, AreWordedForTheUser) {
  struct Case {
    json site;
    json params;
    const char* message;
  };
  json bad_module = default_params();
  bad_module["module"]["length"] = 0.2;
  json tight_rows = default_params();
  tight_rows["tilt_angle"] = 20;
  tight_rows["row_spacing"] = 3;
  json two_points = testing::rectangle_site(kNorth, 100, 100);
  two_points["coords"] = json::array({json::array({-3.0, 40.0}), json::array({-2.99, 40.0})});
  // The second case uses the 40 m plot on purpose: parameters are read before anything is placed,
  // so the module error must win over the lack of room. In the first, the 6 m road leaves a square
  // of 28 m, too small for a table.
  const Case cases[] = {
      {testing::rectangle_site(kNorth, 40, 40), default_params(),
       "no table fits inside the boundary after a 6 m perimeter road"},
      {testing::rectangle_site(kNorth, 40, 40), bad_module, "module.length must be a number from 0.5 to 3"},
      {testing::rectangle_site(kNorth, 200, 200), tight_rows, "row_spacing 3 m is less than"},
      {two_points, default_params(), "the boundary has fewer than 3 distinct points"},
      {json::array(), default_params(), "the plot is not a boundary record"},
  };
  for (const Case& c : cases) {
    const auto r = compute_plot(c.site, c.params, kRunning);
    ASSERT_FALSE(r) << c.message;
    // Compares only the start of the text, so a case may leave out the part of a message that
    // holds computed values.
    EXPECT_EQ(r.error().rfind(c.message, 0), 0u) << r.error();
  }
}

TEST(Cancellation, StopsTheComputationWhereverItIsPolled) {
  const json site = testing::l_shape_site(kSouth);
  json params = default_params();
  params["enable_cable_calc"] = true;
  params["optimize_placement"] = true;
  int polls = 0;
  // The count never falls below zero, so this run is never stopped; it only measures how often the
  // engine polls.
  ASSERT_TRUE(compute_plot(site, params, [&] { return ++polls < 0; }));
  ASSERT_GT(polls, 20) << "long loops poll for cancellation";
  // Stops at the first poll, about a quarter and half way through, and at the last but one. This
  // relies on the engine polling equally often in each run with the same input.
  for (int stop_at : {1, polls / 4, polls / 2, polls - 1}) {
    int seen = 0;
    EXPECT_THROW((void)compute_plot(site, params, [&] { return ++seen >= stop_at; }), Cancelled) << stop_at;
  }
  // The overload with a flag must behave the same, here with the flag set before the call.
  const std::atomic<bool> cancelled{true};
  EXPECT_THROW((void)compute_plot(site, params, cancelled), Cancelled);
}

TEST(Concurrency, PlotsComputedOnSeveralThreadsMatchTheSequentialResult) {
  const json site = testing::l_shape_site(kSouth);
  json params = default_params();
  params["enable_cable_calc"] = true;
  const json expected = run(site, params);
  // Sized before the threads start, so each thread writes to its own element and no element moves.
  // The site and parameters are shared but only read.
  std::vector<json> results(3);
  std::vector<std::thread> threads;
  for (json& out : results) threads.emplace_back([&] { out = *compute_plot(site, params, kRunning); });
  for (std::thread& t : threads) t.join();
  // Compares whole documents, so every record, its order and its figures must be the same in each
  // run.
  for (const json& r : results) EXPECT_EQ(r, expected);
}

TEST(Thumbnail, DrawsTheLayoutAsPng) {
  const json site = testing::l_shape_site(kSouth);
  // The renderer takes a list of sites and a list of results, one of each here.
  const json doc = json::array({run(site, default_params())});
  const auto png = render_thumbnail(json::array({site}), doc, 320, 240);
  ASSERT_TRUE(png) << png.error();
  // The eight bytes with which every PNG file starts.
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // With no site to draw, an error is expected instead of a blank picture.
  EXPECT_FALSE(render_thumbnail(json::array(), json::array(), 320, 240));
}

}  // namespace
}  // namespace tessaray::cloud::layout
