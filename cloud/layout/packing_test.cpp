#include "cloud/layout/packing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaray::cloud::layout {
namespace {

TableShape shape(double along, double depth, double gap, double pitch) {
  TableShape s;
  s.along_m = along;
  s.depth_m = depth;
  s.gap_m = gap;
  s.pitch_m = pitch;
  s.modules = 56;
  s.strings = 2;
  return s;
}

const Cancel kNever{nullptr};

TEST(Packing, FillsARectangleExactly) {
  geo::Geos geos;
  geo::Geom area = geos.rectangle(1000, 2000, 1330, 2100);
  const BandIndex index(geos.polygons(area.get()));
  const auto tables = pack_tables(index, shape(32, 4, 1, 10), false, kNever);
  // 10 tables of 32 m with 1 m gaps need 329 m; rows start every 10 m and need 4 m: 10 rows.
  EXPECT_EQ(tables.size(), 100u);
}

// Every grid position whose whole rectangle lies in the area must be taken, and no other: checked
// position by position with GEOS on a concave area with holes.
TEST(Packing, TakesExactlyTheGridPositionsThatLieInsideTheArea) {
  geo::Geos geos;
  const geo::Ring shell{{0, 0}, {400, 0}, {400, 150}, {250, 180}, {180, 320}, {0, 300}};
  const geo::Ring holes[] = {{{50, 50}, {120, 60}, {90, 130}}, {{200, 20}, {260, 20}, {260, 90}, {200, 90}}};
  geo::Geom area = geos.polygon(shell, holes);
  geo::Prepared prepared = geos.prepare(area.get());
  const BandIndex index(geos.polygons(area.get()));
  const TableShape s = shape(31.7, 3.9, 1, 8.5);
  const double du = 7.3, dv = 2.9;  // any anchor
  const auto tables = pack_grid(index, s, du, dv, false, kNever);

  std::size_t expected = 0;
  const double step = s.along_m + s.gap_m;
  for (double v = dv; v + s.depth_m <= 320; v += s.pitch_m)
    for (double u = du; u + s.along_m <= 400; u += step) {
      geo::Geom r = geos.rectangle(u + 1e-3, v + 1e-3, u + s.along_m - 1e-3, v + s.depth_m - 1e-3);
      if (geos.covers(prepared.get(), r.get())) ++expected;
    }
  EXPECT_EQ(tables.size(), expected);
  for (const Table& t : tables) {
    geo::Geom r = geos.rectangle(t.r.u0 + 1e-6, t.r.v0 + 1e-6, t.r.u1 - 1e-6, t.r.v1 - 1e-6);
    EXPECT_TRUE(geos.covers(prepared.get(), r.get())) << t.r.u0 << "," << t.r.v0;
  }

  // Packing each interval from its own start never loses a table against the common grid, and the
  // chosen anchor is at least as good as any single one.
  const auto anchored = pack_tables(index, s, false, kNever);
  EXPECT_GE(anchored.size(), pack_grid(index, s, 0, 0, false, kNever).size());
  EXPECT_GE(pack_grid(index, s, du, dv, true, kNever).size(), tables.size());
  const auto optimized = pack_tables(index, s, true, kNever);
  EXPECT_GE(optimized.size(), anchored.size());
  for (const Table& t : optimized) {
    geo::Geom r = geos.rectangle(t.r.u0 + 1e-6, t.r.v0 + 1e-6, t.r.u1 - 1e-6, t.r.v1 - 1e-6);
    EXPECT_TRUE(geos.covers(prepared.get(), r.get()));
  }
}

}  // namespace
}  // namespace tessaray::cloud::layout
