#include "cloud/solar/solar_position.hpp"

#include <gtest/gtest.h>

using namespace tessaray::cloud::solar;

TEST(SolarPosition, MatchesThePublishedExampleOfTheAlgorithm) {
  // 2003-10-17 12:30:30 at UTC-7 is 19:30:30 UTC.
  const double t = 1066419030.0;
  const Observer golden{39.742476, -105.1786, 1830.14, 820, 11, 67};
  const auto sun = sun_position(t, golden);
  EXPECT_NEAR(sun.zenith_deg, 50.11162, 1e-5);
  EXPECT_NEAR(sun.azimuth_deg, 194.34024, 1e-5);
  EXPECT_NEAR(sun.elevation_deg, 90 - 50.11162, 1e-5);
}

TEST(SolarPosition, PutsTheSunWhereTheSeasonsDo) {
  struct Case {
    const char* name;
    double t, lat, lon, elevation, tolerance;
  };
  // Noon elevations at the equinox and the solstices: 90° − |φ − δ|, with δ ≈ 0 and ±23.44°.
  const Case cases[] = {
      {"equinox noon at Greenwich, 51.48 N", 1679313600.0 + 3 * 60 + 7 * 60 + 30, 51.48, 0, 90 - 51.48, 0.5},
      {"June solstice noon on the Tropic of Cancer", 1687348800.0 + 1 * 60 + 45, 23.44, 0, 90, 0.2},
      {"December solstice noon at 45 S", 1703160000.0 - 1 * 60 - 50, -45, 0, 90 - 21.56, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(sun_position(c.t, {c.lat, c.lon}).elevation_deg, c.elevation, c.tolerance);
  }
}
