/*
 * Splits the tables into blocks, gives each block a control room (ICR) near its centre and then
 * hands its strings out to inverters set beside the tables. The calls depend on each other in that
 * order: assign_blocks writes Table::block, place_icrs uses it, drops the tables that stand in the
 * way of an ICR and renumbers the blocks, and place_inverters relies on Table::block being an
 * index into plant.icrs. Positions in the table vector serve as ids in the grid indexes, so an
 * index holds only while that vector keeps its order.
 */
#include "cloud/layout/blocks.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "cloud/layout/grid_index.hpp"

namespace tessaray::cloud::layout {
namespace {

// Sum of squared distances of the tables' centres to their centroid: the spread of a part.
double spread(const std::vector<Table>& tables, const std::vector<int>& ids, std::size_t begin,
              std::size_t end) {
  // Uses the sum of squares minus the squared sum over n, so one pass is enough: centres at u = 0
  // and 2 give 4 - 2 * 2 / 2 = 2, which is 1 + 1. The test for n == 0 avoids dividing by zero.
  double su = 0, sv = 0, suu = 0, svv = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Rect& r = tables[static_cast<std::size_t>(ids[i])].r;
    su += r.cu();
    sv += r.cv();
    suu += r.cu() * r.cu();
    svv += r.cv() * r.cv();
  }
  const double n = static_cast<double>(end - begin);
  return n == 0 ? 0 : (suu - su * su / n) + (svv - sv * sv / n);
}

// Splits [begin, end) of `ids` into `blocks` parts of proportional size: at each step the cut goes
// across u or across v, whichever leaves the more compact pair of parts.
void bisect(std::vector<Table>& tables, std::vector<int>& ids, std::size_t begin, std::size_t end, int blocks,
            int& next_block) {
  if (blocks <= 1 || end - begin <= 1) {
    const int b = next_block++;
    for (std::size_t i = begin; i < end; ++i) tables[static_cast<std::size_t>(ids[i])].block = b;
    return;
  }
  const int left = blocks / 2;
  // Sizes follow the share of blocks: 10 tables in 3 blocks cut at 10 * 1 / 3 = 3, and the other 7
  // in 2 blocks cut after 7 * 1 / 2 = 3, giving parts of 3, 3 and 4. With at least as many tables
  // as blocks, neither side gets fewer tables than blocks.
  const std::size_t cut =
      begin + (end - begin) * static_cast<std::size_t>(left) / static_cast<std::size_t>(blocks);
  auto order = [&](bool along_u) {
    std::sort(
        ids.begin() + static_cast<long>(begin), ids.begin() + static_cast<long>(end), [&](int a, int b) {
          const Rect &ra = tables[static_cast<std::size_t>(a)].r, &rb = tables[static_cast<std::size_t>(b)].r;
          return along_u ? std::pair(ra.cu(), ra.cv()) < std::pair(rb.cu(), rb.cv())
                         : std::pair(ra.cv(), ra.cu()) < std::pair(rb.cv(), rb.cu());
        });
    return spread(tables, ids, begin, cut) + spread(tables, ids, cut, end);
  };
  const double across_u = order(true);
  // Each call of order really sorts the range, and order(false) leaves it sorted by v, so when
  // cutting across u is better the u order must be restored before the recursion. On a tie the v
  // order stays.
  if (order(false) > across_u) order(true);
  bisect(tables, ids, begin, cut, left, next_block);
  bisect(tables, ids, cut, end, blocks - left, next_block);
}

bool rect_in_area(const geo::Geos& geos, const Site& site, const Rect& r) {
  geo::Geom g = geos.rectangle(r.u0, r.v0, r.u1, r.v1);
  return geos.covers(site.buildable_prepared.get(), g.get());
}

}  // namespace

void assign_blocks(std::vector<Table>& tables, int blocks) {
  std::vector<int> ids(tables.size());
  std::iota(ids.begin(), ids.end(), 0);
  int next = 0;
  // Capping blocks at the number of tables keeps each block from being empty; with no tables it
  // still passes 1, and the single leaf writes nothing.
  bisect(tables, ids, 0, ids.size(), std::max(1, std::min<int>(blocks, static_cast<int>(tables.size()))),
         next);
}

std::expected<std::vector<Icr>, std::string> place_icrs(const geo::Geos& geos, const Site& site,
                                                        std::vector<Table>& tables, int blocks,
                                                        const TableShape& shape, const EngineSettings& s,
                                                        const Cancel& cancel) {
  GridIndex index(50.0);
  for (std::size_t i = 0; i < tables.size(); ++i) index.insert(static_cast<int>(i), tables[i].r);
  // Tables are only marked in the loop and dropped after it, since the ids in index are positions
  // in tables. An error return therefore leaves tables as it was.
  std::vector<char> removed(tables.size(), 0);
  std::vector<Icr> icrs(static_cast<std::size_t>(blocks));
  const geo::Geos::Extent ext = geos.extent(site.buildable.get());
  const double half_l = s.icr_length_m / 2, half_d = s.icr_depth_m / 2;

  for (int b = 0; b < blocks; ++b) {
    cancel.check();
    XY target{0, 0};
    int n = 0;
    for (const Table& t : tables)
      if (t.block == b) {
        target.x += t.r.cu();
        target.y += t.r.cv();
        ++n;
      }
    if (n == 0) continue;
    target = {target.x / n, target.y / n};

    // Candidates near the centre first; widen the search when none fits.
    bool placed = false;
    const double extent = std::max(ext.xmax - ext.xmin, ext.ymax - ext.ymin);
    for (double radius = std::max(20.0, 2 * shape.pitch_m); !placed; radius *= 2) {
      // The step grows with the radius, which holds the grid to about 51 by 51 points at most:
      // radius 20 gives step 1, radius 40 gives 1.6.
      const double step = std::max(1.0, radius / 25);
      struct Candidate {
        Rect r;
        int displaced;
        double distance;
      };
      std::vector<Candidate> candidates;
      for (double du = -radius; du <= radius; du += step)
        for (double dv = -radius; dv <= radius; dv += step) {
          const double d = std::hypot(du, dv);
          if (d > radius) continue;
          const Rect r{target.x + du - half_l, target.y + dv - half_d, target.x + du + half_l,
                       target.y + dv + half_d};
          const Rect keep_out = r.grown(s.icr_clearance_m);
          bool clash = false;
          // Only one of the two rectangles is grown, so ICRs end up at least one clearance apart,
          // not two. The area test skips earlier blocks that got no ICR.
          for (int k = 0; k < b && !clash; ++k)
            clash = icrs[static_cast<std::size_t>(k)].r.area() > 0 &&
                    icrs[static_cast<std::size_t>(k)].r.grown(s.icr_clearance_m).overlaps(r);
          if (clash) continue;
          int displaced = 0;
          for (int id : index.query(keep_out))
            if (!removed[static_cast<std::size_t>(id)] &&
                tables[static_cast<std::size_t>(id)].r.overlaps(keep_out))
              ++displaced;
          candidates.push_back({r, displaced, d});
        }
      std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return std::tie(x.displaced, x.distance) < std::tie(y.displaced, y.distance);
      });
      // Sorted by tables lost, then distance, so the first candidate inside the buildable area is
      // the best one of this radius and the polygon test can stop there.
      for (const Candidate& c : candidates) {
        if (!rect_in_area(geos, site, c.r)) continue;
        icrs[static_cast<std::size_t>(b)].r = c.r;
        const Rect keep_out = c.r.grown(s.icr_clearance_m);
        for (int id : index.query(keep_out))
          if (tables[static_cast<std::size_t>(id)].r.overlaps(keep_out))
            removed[static_cast<std::size_t>(id)] = 1;
        placed = true;
        break;
      }
      if (!placed && radius > extent)
        return std::unexpected("no room is left for an inverter control room of " +
                               std::to_string(static_cast<int>(s.icr_length_m)) + " x " +
                               std::to_string(static_cast<int>(s.icr_depth_m)) +
                               " m inside the buildable area");
    }
  }
  std::vector<Table> kept;
  kept.reserve(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (!removed[i]) kept.push_back(tables[i]);
  tables = std::move(kept);
  for (const Table& t : tables) {
    Icr& icr = icrs[static_cast<std::size_t>(t.block)];
    ++icr.tables;
  }
  // Blocks left without tables keep no ICR.
  std::vector<int> renumber(icrs.size(), -1);
  std::vector<Icr> used;
  // With three blocks of which the middle one is empty, renumber becomes {0, -1, 1}. No table
  // reads the -1, because a block holding a table has a count above 0.
  for (std::size_t b = 0; b < icrs.size(); ++b)
    if (icrs[b].tables > 0) {
      renumber[b] = static_cast<int>(used.size());
      used.push_back(icrs[b]);
    }
  for (Table& t : tables) t.block = renumber[static_cast<std::size_t>(t.block)];
  return used;
}

int place_inverters(const geo::Geos& geos, const Site& site, Plant& plant, const Params& p,
                    const EngineSettings& s, double back_sign, const Cancel& cancel) {
  GridIndex index(50.0);
  for (std::size_t i = 0; i < plant.tables.size(); ++i) index.insert(static_cast<int>(i), plant.tables[i].r);
  GridIndex placed_index(50.0);
  auto free_spot = [&](const Rect& r) {
    if (index.any(r, [&](int id) { return plant.tables[static_cast<std::size_t>(id)].r.overlaps(r); }))
      return false;
    if (placed_index.any(r,
                         [&](int id) { return plant.inverters[static_cast<std::size_t>(id)].r.overlaps(r); }))
      return false;
    for (const Icr& icr : plant.icrs)
      if (icr.r.overlaps(r)) return false;
    return rect_in_area(geos, site, r);
  };

  const double len = s.inverter_length_m, dep = s.inverter_depth_m, gap = s.inverter_clearance_m;
  int central_count = 0;
  for (std::size_t b = 0; b < plant.icrs.size(); ++b) {
    cancel.check();
    // Serpentine order: rows from the low end, alternating direction along the row.
    std::vector<int> ids;
    for (std::size_t i = 0; i < plant.tables.size(); ++i)
      if (plant.tables[i].block == static_cast<int>(b)) ids.push_back(static_cast<int>(i));
    std::sort(ids.begin(), ids.end(), [&](int x, int y) {
      const Table &a = plant.tables[static_cast<std::size_t>(x)],
                  &c = plant.tables[static_cast<std::size_t>(y)];
      if (a.row != c.row) return a.row < c.row;
      return (a.row % 2 == 0) ? a.r.u0 < c.r.u0 : a.r.u0 > c.r.u0;
    });
    std::vector<int> strings;
    for (int id : ids)
      for (int k = 0; k < plant.tables[static_cast<std::size_t>(id)].strings; ++k) strings.push_back(id);

    const std::size_t first_inverter = plant.inverters.size();
    const auto per = static_cast<std::size_t>(p.max_strings_per_inverter);
    // per must be above 0, or start would not advance. With per = 20, 45 strings give inverters of
    // 20, 20 and 5, and the middle entry of each slice picks the table the inverter stands at.
    for (std::size_t start = 0; start < strings.size(); start += per) {
      Inverter inv;
      inv.block = static_cast<int>(b);
      inv.strings.assign(strings.begin() + static_cast<long>(start),
                         strings.begin() + static_cast<long>(std::min(strings.size(), start + per)));
      const Table& home = plant.tables[static_cast<std::size_t>(inv.strings[inv.strings.size() / 2])];
      const Rect& t = home.r;
      // Behind the table, then in front, then on the table's own structure at its back edge.
      const double back_v0 = back_sign > 0 ? t.v1 + gap : t.v0 - gap - dep;
      const double front_v0 = back_sign > 0 ? t.v0 - gap - dep : t.v1 + gap;
      bool done = false;
      for (double v0 : {back_v0, front_v0}) {
        // Tries the table's middle, then moves outwards by one inverter plus gap on both sides,
        // keeping the inverter's centre within the table's length. At shift 0 both signs give the
        // same spot, hence the early break.
        for (double shift = 0; !done && shift <= (t.u1 - t.u0) / 2; shift += len + gap) {
          for (double sign : {1.0, -1.0}) {
            const double cu = t.cu() + sign * shift;
            const Rect r{cu - len / 2, v0, cu + len / 2, v0 + dep};
            if (free_spot(r)) {
              inv.r = r;
              done = true;
              break;
            }
            if (shift == 0) break;
          }
        }
        if (done) break;
      }
      // The fallback overlaps the home table, which free_spot would refuse, so it is taken without
      // that test.
      if (!done) {
        const double v0 = back_sign > 0 ? t.v1 - dep : t.v0;
        inv.r = {t.cu() - len / 2, v0, t.cu() + len / 2, v0 + dep};
      }
      // The size before push_back is the index the inverter will get, which is what free_spot
      // looks up; inv.r must also be read before inv is moved.
      placed_index.insert(static_cast<int>(plant.inverters.size()), inv.r);
      plant.inverters.push_back(std::move(inv));
    }
    if (p.central) {
      const std::size_t boxes = plant.inverters.size() - first_inverter;
      const auto per_central = static_cast<std::size_t>(p.max_smb_per_central_inv);
      // Rounds up: 45 boxes at 20 per central inverter give (45 + 19) / 20 = 3. Numbers run on
      // from central_count, so a central inverter is never shared between blocks.
      const std::size_t centrals = (boxes + per_central - 1) / per_central;
      for (std::size_t k = 0; k < boxes; ++k)
        plant.inverters[first_inverter + k].central = central_count + static_cast<int>(k / per_central);
      plant.icrs[b].central_inverters = static_cast<int>(centrals);
      central_count += static_cast<int>(centrals);
    }
  }
  return central_count;
}

}  // namespace tessaray::cloud::layout
