// Incidence-angle modifiers: how much of the light reaching the module's glass at an angle gets
// into the cells, relative to light at normal incidence.
//
// Beam light uses the physical (Fresnel) model of W. De Soto, S. A. Klein, W. A. Beckman,
// "Improvement and validation of a model for photovoltaic array performance", Solar Energy 80
// (2006), or the module file's own profile. Diffuse light from the sky, the horizon band and the
// ground uses modifiers integrated over the solid angle each region fills, by B. Marion's method
// ("Numerical method for angle-of-incidence correction factors for diffuse radiation incident
// photovoltaic modules", Solar Energy 147, 2017).
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace tessaray::cloud::energy {

// Glass with refractive index n, extinction coefficient K (1/m) and thickness L (m).
struct GlassCover {
  double n = 1.526, k = 4.0, l = 0.002;
};

// De Soto's transmittance at `aoi_deg` over the one at normal incidence; 0 from 90°.
double physical_iam(double aoi_deg, const GlassCover& glass = {});

// A measured profile: (angle of incidence in degrees, modifier) pairs in increasing angle, read
// by straight lines between the points and scaled so that 0° gives 1. Beyond the last point the
// line runs down to 0 at 90° (unless the last point is already at 90°).
double profile_iam(const std::vector<std::pair<double, double>>& profile, double aoi_deg);

enum class DiffuseRegion { sky, horizon, ground };

// Marion's integration of an incidence-angle modifier over one region of the sphere seen by a
// plane tilted `tilt_deg` from horizontal (0 to 180): the sky dome (zenith below 90°), the horizon
// band (zenith 89.5° to 90°) or the ground (zenith from 90°). The weighting is cos(aoi) over the
// solid angle; `num` is the number of zenith steps over 180° (0: the paper's 180, 1,800 for the
// horizon band). 0 when the plane sees none of the region.
double marion_integrate(const std::function<double(double)>& iam, double tilt_deg, DiffuseRegion region,
                        int num = 0);

struct DiffuseIam {
  double sky = 1, horizon = 1, ground = 1;
};

// The modifiers the model applies, built once per run: the beam modifier as a table over the
// cosine of the angle of incidence, and the diffuse ones as a table over the tilt (1° steps from
// 0° to 180°, read between the steps).
class IncidenceModifier {
 public:
  // No reflection losses at all (every factor 1).
  IncidenceModifier();
  // From a modifier function of the angle of incidence in degrees.
  explicit IncidenceModifier(const std::function<double(double)>& iam);

  // The physical model with the default glass; built once and shared.
  static const IncidenceModifier& physical();

  double beam(double cos_aoi) const;
  DiffuseIam diffuse(double tilt_deg) const;
  bool lossless() const { return lossless_; }

 private:
  static constexpr int beam_steps = 2000;
  static constexpr int tilt_steps = 180;
  bool lossless_ = true;
  std::array<double, beam_steps + 1> beam_{};
  std::array<DiffuseIam, tilt_steps + 1> diffuse_{};
};

}  // namespace tessaray::cloud::energy
