#include "cloud/layout/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/test_fixtures.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;
using testing::default_params;
using testing::Origin;

const std::atomic<bool> kRunning{false};
const Origin kNorth{-3.0, 40.0};   // on a zone's central meridian: grid north is true north
const Origin kSouth{27.0, -30.0};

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

json run(const json& site, const json& params) {
  auto r = compute_plot(site, params, kRunning);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : json::object();
}

void expect_aligned(const json& r) {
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
  EXPECT_NEAR(r["total_capacity_mwp"].get<double>(), modules * params["module"]["wattage"].get<double>() / 1e6, 1e-9);
  EXPECT_EQ(r["num_string_inverters"], r["placed_string_inverters"].size());
  EXPECT_EQ(r["num_las"], r["placed_las"].size());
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
  EXPECT_NEAR(r["total_dc_cable_m"].get<double>(), dc, 0.01);
  EXPECT_NEAR(r["total_ac_cable_m"].get<double>(), ac, 0.01);
  if (params["enable_cable_calc"].get<bool>()) {
    EXPECT_EQ(r["dc_cable_runs"].size(), static_cast<std::size_t>(strings));
    EXPECT_EQ(r["ac_cable_runs"].size(), r["placed_string_inverters"].size());
    EXPECT_GT(r["total_ac_cable_trench_m"].get<double>(), 0);
    EXPECT_LT(r["total_ac_cable_trench_m"].get<double>(), ac) << "shared stretches count once";
  } else {
    EXPECT_TRUE(r["ac_cable_runs"].empty());
    EXPECT_TRUE(r["dc_cable_runs"].empty());
    EXPECT_EQ(r["total_ac_cable_trench_m"], 0);
  }
  EXPECT_EQ(r["plant_ac_capacity_mw"], 0);  // no inverter rating given
  EXPECT_GT(r["net_layout_area_m2"].get<double>(), 0);
  EXPECT_LE(r["net_layout_area_m2"].get<double>(), r["total_area_m2"].get<double>());
}

// Geometry: tables inside the boundary less the road, clear of every feature's setback and of each
// other; ICRs likewise clear of tables; every table under the arresters' circles.
void expect_sound_geometry(const json& site, const json& params, const json& r) {
  Checked c;
  const Origin o{site["coords"][0][0].get<double>(), site["coords"][0][1].get<double>()};
  c.utm = std::make_unique<geo::UtmProjection>(o.lon, o.lat);
  c.result = r;
  const double tol = 0.01;  // 1 cm for the round trip through WGS 84
  const geo::Geom boundary = c.poly(site["coords"]);
  const geo::Geom inset = c.geos.buffer(boundary.get(), -params["perimeter_road_width"].get<double>() + tol);
  std::vector<geo::Geom> keep_out;
  for (const json& ring : site["obstacles"]) keep_out.push_back(c.geos.buffer(c.poly(ring).get(), 2.0 - tol));
  for (const json& ring : site["water_obstacles"]) keep_out.push_back(c.geos.buffer(c.poly(ring).get(), 5.0 - tol));
  for (const json& line : site["line_obstructions"]) keep_out.push_back(c.geos.buffer(c.line(line).get(), 10.0 - tol));
  const geo::Geom blocked = keep_out.empty() ? c.geos.empty_polygon() : c.geos.unite(std::move(keep_out));
  const geo::Prepared inside = c.geos.prepare(inset.get());
  const geo::Prepared forbidden = c.geos.prepare(blocked.get());

  auto tables = c.polys("placed_tables_wgs84");
  ASSERT_FALSE(tables.empty());
  double sum = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    EXPECT_TRUE(c.geos.covers(inside.get(), tables[i].get())) << "table " << i + 1 << " outside the buildable area";
    EXPECT_FALSE(c.geos.intersects(forbidden.get(), tables[i].get())) << "table " << i + 1 << " on an obstruction";
    sum += c.geos.area(tables[i].get());
  }
  std::vector<geo::Geom> copies;
  for (const auto& t : tables) copies.push_back(c.geos.clone(t.get()));
  const geo::Geom all_tables = c.geos.unite(std::move(copies));
  EXPECT_NEAR(c.geos.area(all_tables.get()), sum, 1e-6 * sum + 0.01) << "tables overlap";

  const geo::Prepared table_area = c.geos.prepare(all_tables.get());
  for (const auto& icr : c.polys("placed_icrs_wgs84")) {
    EXPECT_TRUE(c.geos.covers(inside.get(), icr.get()));
    EXPECT_FALSE(c.geos.intersects(forbidden.get(), icr.get()));
    EXPECT_LT(c.geos.area(c.geos.intersection(icr.get(), all_tables.get()).get()), 1e-4) << "ICR on tables";
  }

  auto circles = c.polys("placed_las_circles_wgs84");
  ASSERT_FALSE(circles.empty());
  const geo::Geom covered = c.geos.buffer(c.geos.unite(std::move(circles)).get(), tol);
  const geo::Prepared cover = c.geos.prepare(covered.get());
  for (std::size_t i = 0; i < tables.size(); ++i)
    EXPECT_TRUE(c.geos.covers(cover.get(), tables[i].get())) << "table " << i + 1 << " unprotected";
  // Every arrester protects some table.
  for (const json& la : r["placed_las"]) EXPECT_GT(la["tables_covered"].get<int>(), 0);
}

using Variant = std::tuple<std::string, std::string, std::string, bool>;  // site, mounting, mode, cables

class Invariants : public ::testing::TestWithParam<Variant> {};

TEST_P(Invariants, HoldOnTheFixture) {
  const auto& [which, mounting, mode, cables] = GetParam();
  const json site = which == "rectangle-north" ? testing::rectangle_site(kNorth, 600, 450)
                                               : testing::l_shape_site(kSouth);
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
  EXPECT_GT(r["placed_icrs"].size(), 1u);
  expect_aligned(r);
  expect_consistent_figures(r, params);
  expect_sound_geometry(site, params, r);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, Invariants,
    ::testing::Combine(::testing::Values("rectangle-north", "l-shape-south"),
                       ::testing::Values("fixed_tilt", "single_axis_tracker"),
                       ::testing::Values("string_inverter", "central_inverter"), ::testing::Bool()),
    [](const auto& info) {
      std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param) + "_" +
                         std::get<2>(info.param) + (std::get<3>(info.param) ? "_cables" : "");
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
}  // namespace tessaray::cloud::layout
