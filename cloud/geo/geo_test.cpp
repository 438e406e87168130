#include <gtest/gtest.h>

#include <cmath>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"

using namespace tessaray::cloud::geo;

TEST(Utm, ZoneAndHemisphere) {
  struct Case {
    double lon, lat;
    int zone;
    int epsg;
  } cases[] = {
      {-180.0, 10.0, 1, 32601}, {-0.1, 51.5, 30, 32630},   {0.0, 51.5, 31, 32631},
      {77.6, 12.9, 43, 32643},  {151.2, -33.9, 56, 32756}, {179.99, -1.0, 60, 32760},
  };
  for (const auto& c : cases) {
    UtmProjection p(c.lon, c.lat);
    EXPECT_EQ(p.zone(), c.zone) << c.lon;
    EXPECT_EQ(p.epsg(), c.epsg) << c.lon << "," << c.lat;
  }
}

TEST(Utm, KnownPointAndRoundTrip) {
  // The central meridian of zone 31 (3 deg E) on the equator maps to the false easting.
  UtmProjection p(3.0, 0.0);
  XY m = p.forward(3.0, 0.0);
  EXPECT_NEAR(m.x, 500000.0, 1e-6);
  EXPECT_NEAR(m.y, 0.0, 1e-6);
  // Southern hemisphere carries the 10,000 km false northing.
  UtmProjection s(151.2, -33.9);
  XY sm = s.forward(151.2, -33.9);
  EXPECT_GT(sm.y, 6'000'000.0);
  XY back = s.inverse(sm.x, sm.y);
  EXPECT_NEAR(back.x, 151.2, 1e-9);
  EXPECT_NEAR(back.y, -33.9, 1e-9);
}

TEST(Utm, SquareOfOneHectareHasItsTrueArea) {
  // 100 m x 100 m around a point in India, built in metres, taken to degrees and back.
  UtmProjection p(77.6, 12.9);
  XY o = p.forward(77.6, 12.9);
  Ring metres = {{o.x, o.y}, {o.x + 100, o.y}, {o.x + 100, o.y + 100}, {o.x, o.y + 100}};
  Ring degrees = p.inverse(metres);
  Geos g;
  Geom poly = g.polygon(p.forward(degrees));
  EXPECT_NEAR(g.area(poly.get()), 10'000.0, 1e-3);
}

TEST(Geos, OperationsAndRings) {
  Geos g;
  Geom square = g.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});  // closed by the helper
  EXPECT_TRUE(g.is_valid(square.get()));
  EXPECT_DOUBLE_EQ(g.area(square.get()), 100.0);

  Geom inset = g.buffer(square.get(), -2.0);
  EXPECT_NEAR(g.area(inset.get()), 36.0, 1e-9);

  Geom hole = g.rectangle(4, 4, 6, 6);
  Geom cut = g.difference(square.get(), hole.get());
  auto parts = g.polygons(cut.get());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].holes.size(), 1u);
  EXPECT_NEAR(g.area(cut.get()), 96.0, 1e-9);

  Prepared prep = g.prepare(cut.get());
  Geom inside = g.rectangle(1, 1, 3, 3);
  Geom across = g.rectangle(3, 3, 5, 5);
  EXPECT_TRUE(g.contains(prep.get(), inside.get()));
  EXPECT_FALSE(g.contains(prep.get(), across.get()));
}

TEST(Geos, InvalidInputIsReportedNotCrashing) {
  Geos g;
  Geom bowtie = g.polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
  EXPECT_FALSE(g.is_valid(bowtie.get()));
  EXPECT_NE(g.invalid_reason(bowtie.get()).find("Self-intersection"), std::string::npos);
  // A ring of too few points is either refused at construction or invalid, never a crash.
  try {
    Geom sliver = g.polygon({{0, 0}, {1, 1}});
    EXPECT_FALSE(g.is_valid(sliver.get()));
  } catch (const GeosError&) {
  }
  Geom fixed = g.make_valid(bowtie.get());
  EXPECT_TRUE(g.is_valid(fixed.get()));
}
