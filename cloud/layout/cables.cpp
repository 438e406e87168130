/*
 * Turns a plant's placed tables, inverters and ICRs into right-angled cable routes with their
 * lengths, then measures the trench the AC routes need. Routing looks records up by the ids stored
 * in other records, so the inverters and ICRs must be in place first and the tables must keep
 * their order from then on. Cable lengths count every run in full, while the trench length counts
 * a shared stretch once.
 */
#include "cloud/layout/cables.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tessaray::cloud::layout {
namespace {

double polyline_length(const Ring& r) {
  double total = 0;
  for (std::size_t i = 0; i + 1 < r.size(); ++i)
    total += std::hypot(r[i + 1].x - r[i].x, r[i + 1].y - r[i].y);
  return total;
}

// Drops a point that lies within 1e-9 of the one before it, so a bend that falls on its neighbour
// adds no empty stretch. If only one point is left it is repeated, so that a run of no length
// still has two ends.
Ring route(std::initializer_list<XY> points) {
  Ring out;
  for (XY p : points)
    if (out.empty() || std::hypot(p.x - out.back().x, p.y - out.back().y) > 1e-9) out.push_back(p);
  if (out.size() == 1) out.push_back(out.front());
  return out;
}

}  // namespace

double trench_length(const std::vector<CableRun>& runs) {
  // Key each axis-parallel stretch by its line (to the centimetre) and merge the intervals on it.
  std::map<std::pair<int, long long>, std::vector<std::pair<double, double>>> lines;
  double other = 0;
  for (const CableRun& run : runs)
    for (std::size_t i = 0; i + 1 < run.route.size(); ++i) {
      const XY a = run.route[i], b = run.route[i + 1];
      if (std::abs(a.y - b.y) < 1e-6)
        lines[{0, std::llround(a.y * 100)}].push_back(std::minmax(a.x, b.x));
      else if (std::abs(a.x - b.x) < 1e-6)
        lines[{1, std::llround(a.x * 100)}].push_back(std::minmax(a.y, b.y));
      else
        other += std::hypot(b.x - a.x, b.y - a.y);
    }
  double total = other;
  for (auto& [key, spans] : lines) {
    std::sort(spans.begin(), spans.end());
    double start = spans.front().first, end = spans.front().second;
    for (const auto& [lo, hi] : spans) {
      // With the spans sorted, one sweep is enough: a gap closes the current stretch, while
      // touching or overlapping spans extend it. Spans 0-10, 5-12 and 20-25 give 12 + 5 = 17.
      if (lo > end) {
        total += end - start;
        start = lo;
      }
      end = std::max(end, hi);
    }
    total += end - start;
  }
  return total;
}

void route_cables(Plant& plant, const Params& p, double back_sign, double gap_m, const Cancel& cancel) {
  plant.dc.clear();
  plant.ac.clear();
  plant.trench_m = 0;
  if (!p.enable_cable_calc) return;
  auto back_edge = [&](const Rect& r) { return back_sign > 0 ? r.v1 : r.v0; };
  // Each block's AC trunk runs across the rows down the gap between tables nearest its ICR.
  std::vector<double> trunk(plant.icrs.size());
  // Starts so large that the first lane tried wins. A block without tables keeps its ICR's own
  // centre line as trunk.
  std::vector<double> best(plant.icrs.size(), 1e300);
  for (std::size_t b = 0; b < plant.icrs.size(); ++b) trunk[b] = plant.icrs[b].r.cu();
  for (const Table& t : plant.tables) {
    const auto b = static_cast<std::size_t>(t.block);
    for (double lane : {t.r.u0 - gap_m / 2, t.r.u1 + gap_m / 2})
      if (std::abs(lane - plant.icrs[b].r.cu()) < best[b]) {
        best[b] = std::abs(lane - plant.icrs[b].r.cu());
        trunk[b] = lane;
      }
  }
  for (std::size_t i = 0; i < plant.inverters.size(); ++i) {
    if (i % 64 == 0) cancel.check();
    const Inverter& inv = plant.inverters[i];
    // The inverter must hold at least one string. A table is listed once for each of its strings,
    // so a table with two strings gets two runs.
    const Table& home = plant.tables[static_cast<std::size_t>(inv.strings[inv.strings.size() / 2])];
    const XY target{inv.r.cu(), inv.r.cv()};
    // Strings of other rows come down the gap after the home table.
    const double lane_u = home.r.u1 + gap_m / 2;
    for (int table_id : inv.strings) {
      const Table& t = plant.tables[static_cast<std::size_t>(table_id)];
      const XY start{t.r.cu(), back_edge(t.r)};
      CableRun run;
      if (t.row == home.row)
        run.route = route({start, {target.x, start.y}, target});
      else
        run.route = route({start, {lane_u, start.y}, {lane_u, target.y}, target});
      run.length_m = polyline_length(run.route) + p.dc_per_string_allowance_m;
      run.from = table_id;
      run.to = static_cast<int>(i);
      plant.dc.push_back(std::move(run));
    }
    // To the ICR: along the inverter's row gap to the block's trunk, down the trunk, into the ICR.
    const Icr& icr = plant.icrs[static_cast<std::size_t>(inv.block)];
    const double lane = trunk[static_cast<std::size_t>(inv.block)];
    CableRun ac;
    // Where the trunk or the ICR lines up with the inverter, some of these corners coincide and
    // route() removes them.
    ac.route = route({target, {lane, target.y}, {lane, icr.r.cv()}, {icr.r.cu(), icr.r.cv()}});
    ac.length_m = polyline_length(ac.route) + p.ac_termination_allowance_m;
    ac.from = static_cast<int>(i);
    ac.to = inv.block;
    plant.ac.push_back(std::move(ac));
  }
  plant.trench_m = trench_length(plant.ac);
}

}  // namespace tessaray::cloud::layout
