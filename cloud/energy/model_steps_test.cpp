// The steps of the energy model against published values and the identities they must keep.
#include <gtest/gtest.h>

#include <cmath>

#include "cloud/energy/energy_params.hpp"
#include "cloud/energy/irradiance.hpp"
#include "cloud/energy/result.hpp"
#include "cloud/energy/tracking.hpp"

using namespace tessaray::cloud::energy;

TEST(ModelSteps, SandiaModuleTemperatureWithThePublishedCoefficients) {
  // The form's thermal estimate: 600 W/m², 25 °C; 38.6 °C for open rack glass/polymer at 3 m/s.
  struct Case {
    const char* mounting;
    double wind, expected;
  };
  const Case cases[] = {
      {"open_rack_glass_polymer", 3, 25 + 600 * std::exp(-3.56 - 0.075 * 3)},
      {"open_rack_glass_glass", 3, 25 + 600 * std::exp(-3.47 - 0.0594 * 3)},
      {"close_mount_glass_glass", 1, 25 + 600 * std::exp(-2.98 - 0.0471)},
      {"insulated_back_glass_polymer", 0.5, 25 + 600 * std::exp(-2.81 - 0.0455 * 0.5)},
      {"not a mounting", 3, 25 + 600 * std::exp(-3.56 - 0.075 * 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mounting);
    EXPECT_NEAR(sandia_module_temperature(600, 25, c.wind, sandia_coefficients(c.mounting)), c.expected,
                1e-9);
  }
  EXPECT_NEAR(sandia_module_temperature(600, 25, 3, sandia_coefficients("open_rack_glass_polymer")), 38.6,
              0.05);
  // The cell runs ΔT·E/1000 above the back of the module.
  EXPECT_NEAR(sandia_cell_temperature(1000, 20, 1, sandia_coefficients("open_rack_glass_polymer")) -
                  sandia_module_temperature(1000, 20, 1, sandia_coefficients("open_rack_glass_polymer")),
              3.0, 1e-9);
}

TEST(ModelSteps, ErbsDiffuseFractionOverTheClearnessRange) {
  const double i0 = 1367;
  struct Case {
    double kt, fraction;
  };
  const Case cases[] = {{0.1, 1 - 0.09 * 0.1},
                        {0.5, 0.9511 - 0.1604 * 0.5 + 4.388 * 0.25 - 16.638 * 0.125 + 12.336 * 0.0625},
                        {0.9, 0.165}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kt);
    const double ghi = c.kt * i0 * std::cos(30 * M_PI / 180);
    const auto split = erbs(ghi, 30, i0);
    EXPECT_NEAR(split.dhi / ghi, c.fraction, 1e-9);
    EXPECT_NEAR(split.dni * std::cos(30 * M_PI / 180) + split.dhi, ghi, 1e-9);  // closure
  }
  EXPECT_EQ(erbs(50, 88, i0).dhi, 50);  // the sun at the horizon: all diffuse
  EXPECT_EQ(erbs(0, 30, i0).dni, 0);
}

TEST(ModelSteps, PerezSkyDiffuse) {
  const double i0 = 1367;
  // A horizontal plane sees exactly the diffuse horizontal irradiance, whatever the sky.
  for (const double dni : {0.0, 200.0, 850.0})
    for (const double zenith : {10.0, 45.0, 80.0}) {
      const Plane flat{0, 180};
      EXPECT_NEAR(perez_sky_diffuse(flat, cos_incidence(flat, zenith, 150), zenith, dni, 100, i0), 100, 1e-9);
    }
  // A clear sky brightens the circumsolar region: a plane facing the sun sees more than the
  // isotropic (1 + cos β)/2 share, one facing away sees less.
  const Plane facing{40, 180}, away{40, 0};
  const double iso = 100 * (1 + std::cos(40 * M_PI / 180)) / 2;
  EXPECT_GT(perez_sky_diffuse(facing, cos_incidence(facing, 40, 180), 40, 800, 100, i0), iso);
  EXPECT_LT(perez_sky_diffuse(away, cos_incidence(away, 40, 180), 40, 800, 100, i0), iso);
  // Ground reflection and the rear side.
  EXPECT_NEAR(ground_reflected(90, 1000, 0.2), 100, 1e-9);
  EXPECT_NEAR(rear_irradiance(0, 1000, 100, 0.25, 0.4), 0.25 * 1000 * 0.6, 1e-9);
}

TEST(ModelSteps, TrackerFollowsTheSunWithinItsLimitAndBacktracks) {
  // Noon: flat. Sun in the east at 30° elevation: true tracking faces it (60° rotation) up to
  // the limit. At 15° elevation, backtracking at GCR 0.4 turns back to keep the row ahead unshaded.
  EXPECT_NEAR(tracker_rotation(20, 180, 55, 0.4, true), 0, 1e-9);
  EXPECT_NEAR(tracker_rotation(60, 90, 90, 0.4, false), 60, 1e-9);
  EXPECT_NEAR(tracker_rotation(60, 90, 55, 0.4, false), 55, 1e-9);
  EXPECT_NEAR(tracker_rotation(60, 270, 55, 0.4, false), -55, 1e-9);
  EXPECT_NEAR(tracker_rotation(60, 90, 55, 0.4, true), 55, 1e-9);  // no shade yet
  const double bt = tracker_rotation(75, 90, 55, 0.4, true);
  // No shading: the shadow of a row of width w at rotation θ under a sun at 75° from vertical
  // reaches w·cos θ + w·sin θ·tan 60° = pitch = w / GCR.
  EXPECT_NEAR(std::cos(bt * M_PI / 180) + std::sin(bt * M_PI / 180) * std::tan(75 * M_PI / 180), 1 / 0.4,
              1e-9);
  EXPECT_GT(bt, 0);
  EXPECT_LT(bt, 55);
  EXPECT_EQ(tracker_plane(30).azimuth_deg, 90);
  EXPECT_EQ(tracker_plane(-30).azimuth_deg, 270);
}

TEST(ModelSteps, NormalQuantile) {
  EXPECT_NEAR(normal_quantile(0.5), 0, 1e-12);
  EXPECT_NEAR(normal_quantile(0.1), -1.2815515655446004, 1e-12);
  EXPECT_NEAR(normal_quantile(0.25), -0.6744897501960817, 1e-12);
  EXPECT_NEAR(normal_quantile(0.99), 2.3263478740408408, 1e-12);
}
