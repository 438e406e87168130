/*
 * Writes a finished plant as one JSON object of record lists, matching geometry lists and totals.
 * All frame geometry is first gathered in a Converter, projected in a single call, and then read
 * back by id while the records are built. Each geometry list is filled in the same loop as its
 * record list, which keeps the two aligned by position. The plant's ids count from 0, but the
 * document's record indexes and the links between records count from 1.
 */
#include "cloud/layout/document.hpp"

#include <algorithm>
#include <cmath>

#include "cloud/layout/arresters.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// Rounds to the nearest multiple of `unit`: 12.3456 with unit 0.01 becomes 1235 steps, so 12.35.
double round_to(double v, double unit) { return std::round(v / unit) * unit; }

// Collects frame geometry, then converts it to WGS 84 in one projection call.
class Converter {
 public:
  Converter(const geo::UtmProjection& utm, bool swap) : utm_(utm), swap_(swap) {}

  // The span is recorded before the points are appended, so it holds where this ring starts in the
  // shared list. The id returned is the span's position, to be passed to list(). A swapped frame
  // is turned back here, before projection.
  std::size_t add(const Ring& ring) {
    const std::size_t id = spans_.size();
    spans_.push_back({points_.size(), ring.size()});
    for (XY p : ring) points_.push_back(swap_ ? XY{p.y, p.x} : p);
    return id;
  }
  // Five points, because the first corner is repeated to close the ring.
  std::size_t add(const Rect& r) {
    return add(Ring{{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}, {r.u0, r.v0}});
  }

  // Replaces the metres by degrees in place. Call it exactly once, after the last add() and before
  // the first list(): a ring added later would stay in metres, and a second call would project
  // degrees as if they were metres.
  void convert() { utm_.inverse_in_place(points_); }

  // Nine decimals of a degree are about a tenth of a millimetre on the ground, so the rounding
  // shortens the numbers without moving anything visibly.
  json list(std::size_t id) const {
    json out = json::array();
    const auto [first, count] = spans_[id];
    for (std::size_t i = first; i < first + count; ++i)
      out.push_back(json::array({round_to(points_[i].x, 1e-9), round_to(points_[i].y, 1e-9)}));
    return out;
  }

 private:
  // Held by reference, so the projection must outlive the converter.
  const geo::UtmProjection& utm_;
  bool swap_;
  std::vector<XY> points_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

}  // namespace

json layout_document(const Plant& plant, const PlotFacts& f, const Params& p, const geo::UtmProjection& utm,
                     const EngineSettings& s) {
  Converter geo(utm, f.swap);
  // Capacity of one string: 28 modules of 500 W make 14 kWp.
  const double string_kwp = f.shape.string_length * p.module.wattage / 1000.0;

  // Each list runs parallel to the plant list it is filled from, so entry i is the geometry id of
  // record i.
  std::vector<std::size_t> table_geo, icr_geo, inv_geo, dc_geo, ac_geo, la_geo, circle_geo;
  for (const Table& t : plant.tables) table_geo.push_back(geo.add(t.r));
  for (const Icr& i : plant.icrs) icr_geo.push_back(geo.add(i.r));
  for (const Inverter& i : plant.inverters) inv_geo.push_back(geo.add(i.r));
  for (const CableRun& c : plant.dc) dc_geo.push_back(geo.add(c.route));
  for (const CableRun& c : plant.ac) ac_geo.push_back(geo.add(c.route));
  const double half = s.la_mast_size_m / 2;
  for (const Arrester& la : plant.las) {
    la_geo.push_back(
        geo.add(Rect{la.centre.x - half, la.centre.y - half, la.centre.x + half, la.centre.y + half}));
    circle_geo.push_back(geo.add(circle_ring(la.centre, p.la_radius, s.la_circle_segments)));
  }
  geo.convert();

  json doc = json::object();
  doc["boundary_name"] = f.name;
  doc["design_type"] = p.tracker ? "single_axis_tracker" : "fixed_tilt";

  // Tables: which inverter collects each table's strings.
  std::vector<int> table_inverter(plant.tables.size(), -1);
  for (std::size_t i = 0; i < plant.inverters.size(); ++i)
    for (int t : plant.inverters[i].strings)
      table_inverter[static_cast<std::size_t>(t)] = static_cast<int>(i);
  json tables = json::array(), tables_geo = json::array();
  long long modules = 0;
  for (std::size_t i = 0; i < plant.tables.size(); ++i) {
    const Table& t = plant.tables[i];
    // For trackers the packer's rows are the plant's north-south columns, so row and column trade
    // places in the record, just as the converter swaps the coordinates.
    json rec = {{"index", i + 1},
                {"row_index", p.tracker ? t.col : t.row},
                {"col_index", p.tracker ? t.row : t.col},
                {"modules", t.modules},
                {"strings", t.strings},
                {"capacity_kwp", round_to(t.modules * p.module.wattage / 1000.0, 1e-6)},
                {"icr_index", t.block + 1},
                {"inverter_index", table_inverter[i] + 1}};
    // Fixed tables face the equator; a tracker's axis runs north-south.
    if (p.tracker)
      rec["axis_azimuth_deg"] = 0;
    else
      rec["azimuth_deg"] = f.southern ? 0 : 180;
    tables.push_back(std::move(rec));
    tables_geo.push_back(geo.list(table_geo[i]));
    modules += t.modules;
  }
  doc["placed_tables"] = std::move(tables);
  doc["placed_tables_wgs84"] = std::move(tables_geo);

  // Inverters (or combiner boxes) and the central inverters they feed.
  std::vector<double> central_kwp(static_cast<std::size_t>(plant.central_inverters), 0.0);
  std::vector<int> icr_inverters(plant.icrs.size(), 0);
  json invs = json::array(), invs_geo = json::array();
  double inverter_kwp = 0;
  for (std::size_t i = 0; i < plant.inverters.size(); ++i) {
    const Inverter& inv = plant.inverters[i];
    // Rounded before it enters the maximum and the central sums, so these figures agree with the
    // capacities written in the records.
    const double kwp = round_to(static_cast<double>(inv.strings.size()) * string_kwp, 1e-6);
    inverter_kwp = std::max(inverter_kwp, kwp);
    // A negative `central` means that no central inverter is fed. Otherwise it must be below
    // plant.central_inverters, which sets the size of this list.
    if (inv.central >= 0) central_kwp[static_cast<std::size_t>(inv.central)] += kwp;
    ++icr_inverters[static_cast<std::size_t>(inv.block)];
    json rec = {{"index", i + 1},
                {"kind", p.central ? "string_combiner_box" : "string_inverter"},
                {"capacity_kwp", kwp},
                {"num_strings", inv.strings.size()},
                {"icr_index", inv.block + 1}};
    if (p.central) rec["central_inverter_index"] = inv.central + 1;
    invs.push_back(std::move(rec));
    invs_geo.push_back(geo.list(inv_geo[i]));
  }
  doc["placed_string_inverters"] = std::move(invs);
  doc["placed_string_inverters_wgs84"] = std::move(invs_geo);

  json icrs = json::array(), icrs_geo = json::array();
  for (std::size_t i = 0; i < plant.icrs.size(); ++i) {
    const Icr& icr = plant.icrs[i];
    double kwp = 0;
    // Adds up the modules really standing in the block, so tables displaced by the ICR don't
    // count.
    for (const Table& t : plant.tables)
      if (t.block == static_cast<int>(i)) kwp += t.modules * p.module.wattage / 1000.0;
    icrs.push_back({{"index", i + 1},
                    {"capacity_mwp", round_to(kwp / 1000.0, 1e-6)},
                    {"num_tables", icr.tables},
                    {"num_string_inverters", icr_inverters[i]},
                    {"num_central_inverters", icr.central_inverters}});
    icrs_geo.push_back(geo.list(icr_geo[i]));
  }
  doc["placed_icrs"] = std::move(icrs);
  doc["placed_icrs_wgs84"] = std::move(icrs_geo);

  double dc_total = 0, ac_total = 0;
  json dc = json::array(), dc_g = json::array();
  for (std::size_t i = 0; i < plant.dc.size(); ++i) {
    const CableRun& c = plant.dc[i];
    const double length = round_to(c.length_m, 1e-3);  // the total sums what the records say
    dc_total += length;
    dc.push_back(
        {{"index", i + 1}, {"length_m", length}, {"table_index", c.from + 1}, {"inverter_index", c.to + 1}});
    dc_g.push_back(geo.list(dc_geo[i]));
  }
  json ac = json::array(), ac_g = json::array();
  for (std::size_t i = 0; i < plant.ac.size(); ++i) {
    const CableRun& c = plant.ac[i];
    const double length = round_to(c.length_m, 1e-3);
    ac_total += length;
    ac.push_back(
        {{"index", i + 1}, {"length_m", length}, {"inverter_index", c.from + 1}, {"icr_index", c.to + 1}});
    ac_g.push_back(geo.list(ac_geo[i]));
  }
  doc["dc_cable_runs"] = std::move(dc);
  doc["dc_cable_runs_wgs84"] = std::move(dc_g);
  doc["ac_cable_runs"] = std::move(ac);
  doc["ac_cable_runs_wgs84"] = std::move(ac_g);

  json las = json::array(), las_g = json::array(), circles = json::array();
  for (std::size_t i = 0; i < plant.las.size(); ++i) {
    las.push_back(
        {{"index", i + 1}, {"radius", p.la_radius}, {"tables_covered", plant.las[i].tables_covered}});
    las_g.push_back(geo.list(la_geo[i]));
    circles.push_back(geo.list(circle_geo[i]));
  }
  doc["placed_las"] = std::move(las);
  doc["placed_las_wgs84"] = std::move(las_g);
  doc["placed_las_circles_wgs84"] = std::move(circles);

  // Figures.
  // Land tied up by the arrays: each table with its share of the gaps (its length plus the gap
  // along the row, times the row pitch), plus the ICR footprints.
  double used =
      static_cast<double>(plant.tables.size()) * (f.shape.along_m + f.shape.gap_m) * f.shape.pitch_m;
  for (const Icr& icr : plant.icrs) used += icr.r.area();
  double central_max = 0;
  for (double k : central_kwp) central_max = std::max(central_max, k);
  const int num_inverters = static_cast<int>(plant.inverters.size());
  doc["total_capacity_mwp"] = static_cast<double>(modules) * p.module.wattage / 1e6;
  doc["total_area_m2"] = round_to(f.total_area_m2, 0.01);
  // The estimate gives even the outermost tables a full share of gap and pitch, so it can exceed
  // the land there is. It is capped: 52,000 m² used on 50,000 m² buildable is reported as 50,000.
  doc["net_layout_area_m2"] = round_to(std::min(used, f.buildable_area_m2), 0.01);
  doc["buildable_area_m2"] = round_to(f.buildable_area_m2, 0.01);
  doc["total_modules"] = modules;
  doc["num_strings"] = static_cast<long long>(plant.tables.size()) * f.shape.strings;
  doc["string_length_modules"] = f.shape.string_length;
  doc["num_string_inverters"] = num_inverters;
  doc["num_central_inverters"] = plant.central_inverters;
  doc["num_las"] = plant.las.size();
  doc["total_dc_cable_m"] = round_to(dc_total, 1e-3);
  doc["total_ac_cable_m"] = round_to(ac_total, 1e-3);
  doc["total_ac_cable_trench_m"] = round_to(plant.trench_m, 1e-3);
  // In central topology the boxes only combine strings, so the rating applies to the central
  // inverters.
  const int ac_units = p.central ? plant.central_inverters : num_inverters;
  // Eight units of 250 kW give 2 MW. Without a positive rating the capacity is reported as 0.
  doc["plant_ac_capacity_mw"] = p.inverter_pnom_kw > 0 ? ac_units * p.inverter_pnom_kw / 1000.0 : 0.0;
  doc["inverter_capacity_kwp"] = inverter_kwp;
  doc["central_inverter_capacity_kwp"] = round_to(central_max, 1e-6);
  doc["row_pitch_m"] = round_to(f.shape.pitch_m, 1e-3);
  doc["tilt_angle_deg"] = round_to(f.shape.tilt_deg, 1e-3);
  doc["utm_epsg"] = utm.epsg();
  return doc;
}

}  // namespace tessaray::cloud::layout
