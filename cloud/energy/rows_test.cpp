// The infinite-row model against worked examples and independent calculations of the same
// geometry.
#include "cloud/energy/rows.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cloud/energy/row_light.hpp"

using namespace tessaray::cloud::energy;

namespace {

constexpr double rad = M_PI / 180;

// The view factor from a point of the collector to the sky over the row in front,
// (1 + cos(ψ + β))/2 with ψ the masking angle, averaged over the width by the midpoint rule.
double sky_view_by_points(double tilt, double gcr) {
  constexpr int n = 20000;
  double sum = 0;
  for (int i = 0; i < n; ++i)
    sum += (1 + std::cos((masking_angle(tilt, gcr, (i + 0.5) / n) + tilt) * rad)) / 2;
  return sum / n;
}

// The same to the ground: below the line to the lower edge of the row in front, whose depression
// from the point x is atan(x·sin β / (a + x·cos β)), a = 1/gcr.
double ground_view_by_points(double tilt, double gcr) {
  constexpr int n = 20000;
  const double a = 1 / gcr, s = std::sin(tilt * rad), c = std::cos(tilt * rad);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double x = (i + 0.5) / n;
    sum += (1 - std::cos(tilt * rad - std::atan2(x * s, a + x * c))) / 2;
  }
  return sum / n;
}

// The ground's sky view by casting rays from points of the ground through 200 rows each side.
double ground_sky_view_by_rays(double tilt, const RowGeometry& r) {
  const double w = r.width_m, a = r.pitch_m, h = r.height_m;
  const double dx = std::cos(tilt * rad) * w / 2, dy = std::sin(tilt * rad) * w / 2;
  constexpr int points = 24, rays = 3000, rows = 200;
  double total = 0;
  for (int p = 0; p < points; ++p) {
    const double g = (p + 0.5) / points * a;
    double vf = 0;
    for (int i = 0; i < rays; ++i) {
      const double t = (i + 0.5) / rays * M_PI, ux = std::cos(t), uy = std::sin(t);
      bool blocked = false;
      for (int k = -rows; k <= rows && !blocked; ++k) {
        // Segment from (k·a + dx, h − dy) to (k·a − dx, h + dy); the ray from (g, 0).
        const double x0 = k * a + dx - g, y0 = h - dy, sx = -2 * dx, sy = 2 * dy;
        const double den = ux * sy - uy * sx;
        if (std::abs(den) < 1e-12) continue;
        const double s = (uy * x0 - ux * y0) / den;      // along the segment
        const double along = (x0 * sy - y0 * sx) / den;  // along the ray
        blocked = s >= 0 && s <= 1 && along > 0;
      }
      if (!blocked) vf += std::sin(t) * (M_PI / rays) / 2;
    }
    total += vf;
  }
  return total / points;
}

// What a side of the collector sees of each ground strip, by casting rays from points of its
// width through 60 rows each side.
GroundStrips strip_views_by_rays(double tilt, const RowGeometry& r, bool rear) {
  const double w = r.width_m, a = r.pitch_m, h = r.height_m;
  const double dx = std::cos(tilt * rad) * w / 2, dy = std::sin(tilt * rad) * w / 2;
  const double nx = (rear ? -1 : 1) * std::sin(tilt * rad), ny = (rear ? -1 : 1) * std::cos(tilt * rad);
  constexpr int points = 40, rays = 4000, rows = 60;
  GroundStrips out{};
  for (int p = 0; p < points; ++p) {
    const double u = (p + 0.5) / points;
    const double px = dx - 2 * dx * u, py = h - dy + 2 * dy * u;
    for (int i = 0; i < rays; ++i) {
      const double t = -M_PI + (i + 0.5) / rays * M_PI;  // downward directions
      const double ux = std::cos(t), uy = std::sin(t);
      const double c = nx * ux + ny * uy;
      if (c <= 0) continue;  // behind this side
      bool blocked = false;
      for (int k = -rows; k <= rows && !blocked; ++k) {
        if (k == 0) continue;
        const double x0 = k * a + dx - px, y0 = h - dy - py, sx = -2 * dx, sy = 2 * dy;
        const double den = ux * sy - uy * sx;
        if (std::abs(den) < 1e-12) continue;
        const double s = (uy * x0 - ux * y0) / den, along = (x0 * sy - y0 * sx) / den;
        blocked = s >= 0 && s <= 1 && along > 0;
      }
      if (blocked) continue;
      double x = std::fmod(px + py * ux / -uy, a);
      if (x < 0) x += a;
      out[static_cast<std::size_t>(std::min(ground_strips - 1, static_cast<int>(x / a * ground_strips)))] +=
          c * (M_PI / rays) / 2 / points;
    }
  }
  return out;
}

}  // namespace

TEST(Rows, ViewFactorsOfTheCollectorAgreeWithPointByPointIntegration) {
  // Hottel's crossed strings for the opening over the row in front, against the integral of the
  // point view factors (Marion et al. 2017, NREL/CP-5K00-67847, eqs. for the front surface).
  struct Case {
    double tilt, gcr;
  };
  const Case cases[] = {{0, 0.5},   {10, 0.3}, {25, 0.4},  {35, 0.7},
                        {55, 0.43}, {90, 0.5}, {155, 0.4}, {170, 0.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tilt << "° gcr " << c.gcr);
    EXPECT_NEAR(row_sky_view(c.tilt, c.gcr), sky_view_by_points(c.tilt, c.gcr), 1e-7);
    EXPECT_NEAR(row_ground_view(c.tilt, c.gcr), ground_view_by_points(c.tilt, c.gcr), 1e-7);
    EXPECT_LE(row_sky_view(c.tilt, c.gcr) + row_ground_view(c.tilt, c.gcr), 1 + 1e-12);
  }
  // Worked values: flat rows see the whole sky; vertical rows at half cover see
  // (3 − √5)/2 of it and the same of the ground.
  EXPECT_NEAR(row_sky_view(0, 0.5), 1, 1e-12);
  EXPECT_NEAR(row_ground_view(0, 0.5), 0, 1e-12);
  EXPECT_NEAR(row_sky_view(90, 0.5), (3 - std::sqrt(5.0)) / 2, 1e-12);
  EXPECT_NEAR(row_ground_view(90, 0.5), (3 - std::sqrt(5.0)) / 2, 1e-12);
  // The rear of a row tilted β sees the sky as the front sees the ground, and the other way.
  EXPECT_NEAR(row_sky_view(180 - 25, 0.4), row_ground_view(25, 0.4), 1e-12);
  // A pitch growing toward infinity gives the open field's (1 ± cos β)/2.
  for (const double gcr : {1e-3, 1e-5, 1e-8, 0.0}) {
    EXPECT_NEAR(row_sky_view(25, gcr), (1 + std::cos(25 * rad)) / 2, 2 * gcr);
    EXPECT_NEAR(row_ground_view(25, gcr), (1 - std::cos(25 * rad)) / 2, 2 * gcr);
  }
}

TEST(Rows, ShadeOfTheRowInFrontAndOfTheGround) {
  // Worked examples of pvlib's infinite_sheds shaded fraction (gcr 1).
  struct Case {
    double zenith, sun_azimuth, tilt, surface_azimuth, expected;
  };
  const double x = 0.75 + std::sqrt(3.0) / 2;
  const Case cases[] = {
      {60, 180, 60, 180, 0.5}, {0, 180, 30, 180, 0}, {90, 180, 0, 180, 0}, {60, 180, 30, 210, (x - 1) / x}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zenith << " " << c.tilt << " " << c.surface_azimuth);
    EXPECT_NEAR(
        shaded_fraction(c.tilt, 1.0, projected_zenith_tan(c.zenith, c.sun_azimuth, c.surface_azimuth)),
        c.expected, 1e-9);
  }
  // The ground: at noon under flat rows the shadow covers the rows' share; a low sun behind tall
  // rows leaves no ground in the sun.
  EXPECT_NEAR(unshaded_ground_fraction(0, 0.4, 0), 0.6, 1e-12);
  EXPECT_NEAR(unshaded_ground_fraction(30, 0.5, std::tan(70 * rad)), 0, 1e-12);
  // Beyond a threshold the shadow on a tilted row grows with the sun's projected zenith.
  EXPECT_EQ(shaded_fraction(25, 0.4, std::tan(40 * rad)), 0);
  EXPECT_GT(shaded_fraction(25, 0.4, std::tan(80 * rad)), shaded_fraction(25, 0.4, std::tan(78 * rad)));
  EXPECT_GT(shaded_fraction(25, 0.4, std::tan(78 * rad)), 0.1);
}

TEST(Rows, ElectricalEffectOfAShadowAcrossBypassSections) {
  struct Case {
    double fraction;
    int sections, cells;
    double expected;
  };
  const Case cases[] = {
      {0, 2, 12, 0},         // no shade
      {0.02, 2, 12, 0.24},   // 2P: 4 % of the bottom module, half of its first cell row
      {0.05, 2, 12, 0.5},    // a whole cell row: the bottom module's beam is gone
      {0.5, 2, 12, 0.5},     // the whole bottom module
      {0.51, 2, 12, 0.62},   // and a quarter of the upper one's first cell row
      {0.6, 2, 12, 1},       //
      {0.1, 6, 2, 1.0 / 6},  // 2L: sections of two cell rows
      {0.3, 1, 12, 1},       // 1P tracker
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_NEAR(electrical_shaded_fraction(c.fraction, c.sections, c.cells), c.expected, 1e-12);
    EXPECT_GE(electrical_shaded_fraction(c.fraction, c.sections, c.cells), c.fraction);
  }
}

TEST(Rows, TheGroundSeesTheSkyBetweenTheRows) {
  struct Case {
    double tilt;
    RowGeometry rows;
  };
  const Case cases[] = {
      {25, {4.76, 11.9, 0.5 + 2.38 * std::sin(25 * rad), 2, 12}},  // 2P fixed table
      {0, {2.38, 5.5, 1.5, 1, 12}},                                // 1P tracker at noon
      {45, {2.38, 5.5, 1.5, 1, 12}},                               // and turned
      {30, {1.0, 2.0, 1.0, 1, 12}},                                // dense rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tilt);
    EXPECT_NEAR(ground_sky_view(c.tilt, c.rows), ground_sky_view_by_rays(c.tilt, c.rows), 4e-3);
  }
  // Far apart, the ground sees the whole sky.
  EXPECT_NEAR(ground_sky_view(25, {4.76, 1e5, 1.5, 2, 12}), 1, 1e-3);
}

TEST(Rows, WhatEachSideSeesOfTheSunlitAndShadedGround) {
  struct Case {
    double tilt;
    RowGeometry rows;
  };
  const Case cases[] = {
      {25, {4.76, 11.9, 0.5 + 2.38 * std::sin(25 * rad), 2, 12}},
      {40, {2.38, 5.5, 1.5, 1, 12}},
      {5, {2.38, 5.5, 1.5, 1, 12}},
  };
  for (const auto& c : cases)
    for (const bool rear : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.tilt << (rear ? " rear" : " front"));
      const auto model = ground_strip_views(c.tilt, c.rows, rear);
      const auto rays = strip_views_by_rays(c.tilt, c.rows, rear);
      double sum = 0;
      for (int j = 0; j < ground_strips; ++j) {
        EXPECT_NEAR(model[static_cast<std::size_t>(j)], rays[static_cast<std::size_t>(j)], 4e-3)
            << "strip " << j;
        sum += model[static_cast<std::size_t>(j)];
      }
      EXPECT_NEAR(sum,
                  rear ? row_ground_view(180 - c.tilt, c.rows.gcr()) : row_ground_view(c.tilt, c.rows.gcr()),
                  1e-9);
    }
  // The sunlit strips average to the unshaded ground fraction, whatever the sun.
  const RowGeometry rows{4.76, 11.9, 1.5, 2, 12};
  for (const double tilt : {0.0, 25.0, 60.0})
    for (const double tan_phi : {-1.5, 0.0, 0.7, 2.5, 6.0}) {
      const auto lit = sunlit_strips(tilt, rows, tan_phi);
      double mean = 0;
      for (const double l : lit) mean += l / ground_strips;
      EXPECT_NEAR(mean, unshaded_ground_fraction(tilt, rows.gcr(), tan_phi), 1e-9) << tilt << " " << tan_phi;
    }
  // Flat rows at noon shade the ground under themselves: the strips at both ends of the pitch.
  const auto noon = sunlit_strips(0, rows, 0);
  EXPECT_LT(noon.front(), 0.5);
  EXPECT_LT(noon.back(), 0.5);
  EXPECT_EQ(noon[ground_strips / 2], 1);
}

TEST(Rows, HorizonBandOverTheRowInFront) {
  EXPECT_NEAR(horizon_band_view(25, 0), 1, 1e-12);
  EXPECT_LT(horizon_band_view(25, 0.4), 0.35);  // the row in front rises above most of the band
  EXPECT_NEAR(horizon_band_view(0, 0.4), 1, 1e-12);
}

TEST(Rows, LightOnTheRowsInPvlibsWorkedExamples) {
  // pvlib's infinite_sheds reference cases, on an isotropic sky (no circumsolar or horizon
  // brightening), GHI 1000, DHI 300, DNI 700 W/m².
  const IncidenceModifier none;
  auto sky = [](double zenith, double azimuth, double albedo) {
    Sky s;
    s.zenith_deg = zenith;
    s.azimuth_deg = azimuth;
    s.ghi = 1000;
    s.dhi = 300;
    s.dni = 700;
    s.albedo = albedo;
    return s;
  };
  struct Case {
    double zenith, sun_azimuth, expected_front;
  };
  const RowTable flat({1.0, 2.0, 1.0, 1, 12});  // gcr 0.5
  const Case cases[] = {
      {0, 180, 1000}, {45, 180, 300 + 350 * std::sqrt(2.0)}, {45, 135, 300 + 350 * std::sqrt(2.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zenith);
    const auto light = row_light(sky(c.zenith, c.sun_azimuth, 0), {0, 180}, flat, none, true);
    EXPECT_NEAR(light.front.rows, c.expected_front, 1e-9);
    EXPECT_EQ(light.front.shaded_fraction, 0);
  }
  // Vertical rows far apart with albedo 1: 150 W/m² from the sky and 500 from the ground on
  // either side (within 1 %).
  const RowTable apart({1.0, 1e5, 1.0, 1, 12});
  const auto light = row_light(sky(0, 180, 1), {90, 180}, apart, none, true);
  EXPECT_NEAR(light.front.rows, 650, 6.5);
  EXPECT_NEAR(light.rear.rows, 650, 6.5);
  EXPECT_NEAR(light.front.open_field, 650, 1e-9);
}

TEST(Rows, ALowSunShadesTheFrontAndThePortraitSectionsLoseTheirBeam) {
  // A winter morning on 2P fixed tables at 25° with GCR 0.4: the row in front shades the bottom
  // of the table and its bypass sections take more than the shaded area.
  Sky s;
  s.zenith_deg = 80;
  s.azimuth_deg = 140;
  s.ghi = 150;
  s.dni = 500;
  s.dhi = 63;
  const RowTable portrait({4.76, 11.9, 1.5, 2, 12}), by_area({4.76, 11.9, 1.5, 200, 1});
  const IncidenceModifier none;
  const auto p = row_light(s, {25, 180}, portrait, none, false);
  const auto a = row_light(s, {25, 180}, by_area, none, false);
  ASSERT_GT(p.front.shaded_fraction, 0.05);
  EXPECT_LT(p.front.rows, a.front.rows);
  EXPECT_LT(a.front.rows, a.front.open_field);
}
