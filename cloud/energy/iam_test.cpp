// The incidence-angle modifiers against published values.
#include "cloud/energy/iam.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaray::cloud::energy;

namespace {

// The ASHRAE modifier 1 − b0·(1/cos θ − 1), floored at 0: the model of the published diffuse
// values below.
double ashrae(double aoi) {
  const double c = std::cos(aoi * M_PI / 180);
  return c <= 0 ? 0.0 : std::max(0.0, 1 - 0.05 * (1 / c - 1));
}

}  // namespace

TEST(IncidenceAngle, PhysicalModelOfDeSoto) {
  // W. De Soto et al., Solar Energy 80 (2006), with n = 1.526, K = 4 /m, L = 2 mm; the values as
  // tabulated for the same model in pvlib's `iam.physical` reference tests.
  struct Case {
    double aoi, expected;
  };
  const Case cases[] = {
      {0, 1}, {22.5, 0.99926198}, {45, 0.98797788}, {-45, 0.98797788}, {67.5, 0.8893998}, {90, 0}, {120, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aoi);
    EXPECT_NEAR(physical_iam(c.aoi), c.expected, 1e-7);
  }
}

TEST(IncidenceAngle, MarionIntegrationOverTheSkyHorizonAndGround) {
  // B. Marion, "Numerical method for angle-of-incidence correction factors for diffuse radiation
  // incident photovoltaic modules", Solar Energy 147 (2017): the method with the paper's grids,
  // against the values published with pvlib's implementation of it (`iam.marion_diffuse`).
  struct Case {
    const char* model;
    double tilt;
    DiffuseRegion region;
    double expected;
  };
  const Case cases[] = {
      {"physical", 20, DiffuseRegion::sky, 0.9539178294437575},
      {"physical", 20, DiffuseRegion::horizon, 0.7652650139134007},
      {"physical", 20, DiffuseRegion::ground, 0.6387140117795903},
      {"ashrae", 0, DiffuseRegion::sky, 0.9523611991069362},
      {"ashrae", 20, DiffuseRegion::sky, 0.9596085829811408},
      {"ashrae", 30, DiffuseRegion::sky, 0.9619811198105501},
      {"ashrae", 0, DiffuseRegion::horizon, 0.0},
      {"ashrae", 20, DiffuseRegion::horizon, 0.8329070417832541},
      {"ashrae", 30, DiffuseRegion::horizon, 0.8987287652347437},
      {"ashrae", 0, DiffuseRegion::ground, 0.0},
      {"ashrae", 20, DiffuseRegion::ground, 0.719823559106309},
      {"ashrae", 30, DiffuseRegion::ground, 0.8186360238536674},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.tilt) + " " +
                 std::to_string(static_cast<int>(c.region)));
    const auto fn = std::string(c.model) == "ashrae"
                        ? std::function<double(double)>(ashrae)
                        : std::function<double(double)>([](double a) { return physical_iam(a); });
    EXPECT_NEAR(marion_integrate(fn, c.tilt, c.region), c.expected, 1e-9);
  }
}

TEST(IncidenceAngle, TheModelsTablesAgreeWithTheDirectIntegration) {
  const auto& table = IncidenceModifier::physical();
  const auto fn = [](double a) { return physical_iam(a); };
  for (const double tilt : {0.0, 12.5, 25.0, 55.0, 90.0, 125.0, 155.0, 180.0}) {
    SCOPED_TRACE(tilt);
    const auto d = table.diffuse(tilt);
    EXPECT_NEAR(d.sky, marion_integrate(fn, tilt, DiffuseRegion::sky), 2e-3);
    EXPECT_NEAR(d.ground, marion_integrate(fn, tilt, DiffuseRegion::ground), 2e-3);
    if (tilt > 5 && tilt < 175) {
      EXPECT_NEAR(d.horizon, marion_integrate(fn, tilt, DiffuseRegion::horizon), 5e-3);
    }
  }
  for (const double aoi : {0.0, 30.0, 60.0, 75.0, 85.0, 89.0}) {
    SCOPED_TRACE(aoi);
    EXPECT_NEAR(table.beam(std::cos(aoi * M_PI / 180)), physical_iam(aoi), 2e-4);
  }
  EXPECT_EQ(table.beam(-0.2), 0);
  // No modifier at all.
  const IncidenceModifier none;
  EXPECT_EQ(none.beam(0.1), 1);
  EXPECT_EQ(none.diffuse(40).ground, 1);
}

TEST(IncidenceAngle, AModuleFilesProfile) {
  // The catalogue module's profile: 1 at 0°, 0.96 at 60°, 0 at 90°, read by straight lines.
  const std::vector<std::pair<double, double>> pan = {{0, 1}, {60, 0.96}, {90, 0}};
  struct Case {
    double aoi, expected;
  };
  const Case cases[] = {{0, 1}, {30, 0.98}, {60, 0.96}, {75, 0.48}, {90, 0}, {-30, 0.98}};
  for (const auto& c : cases) EXPECT_NEAR(profile_iam(pan, c.aoi), c.expected, 1e-12) << c.aoi;
  // Scaled to 1 at normal incidence; beyond the last point down to 0 at 90°.
  const std::vector<std::pair<double, double>> partial = {{0, 0.95}, {50, 0.95 * 0.98}, {70, 0.95 * 0.8}};
  EXPECT_NEAR(profile_iam(partial, 50), 0.98, 1e-12);
  EXPECT_NEAR(profile_iam(partial, 80), 0.4, 1e-12);
  // The module's profile drives the diffuse modifiers too.
  const auto fn = [&](double a) { return profile_iam(pan, a); };
  const IncidenceModifier own(fn);
  EXPECT_NEAR(own.diffuse(25).sky, marion_integrate(fn, 25, DiffuseRegion::sky), 2e-3);
  EXPECT_NEAR(own.diffuse(25).ground, marion_integrate(fn, 25, DiffuseRegion::ground), 2e-3);
  EXPECT_NEAR(own.beam(std::cos(75 * M_PI / 180)), 0.48, 1e-3);
}
