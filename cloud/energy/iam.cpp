#include "cloud/energy/iam.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

// Marion's grid: zenith cells of `ai` radians from 0 to π, azimuth cells of the same size all
// round; each cell weighs cos(aoi)·dA with dA = ai·(cos φ1 − cos φ2). The plane faces azimuth 0
// (the result does not depend on it). `iam_of_cos` takes cos(aoi).
template <typename IamOfCos>
double integrate(IamOfCos iam_of_cos, double tilt_deg, DiffuseRegion region, int num) {
  if (num <= 0) num = region == DiffuseRegion::horizon ? 1800 : 180;
  const double ai = std::numbers::pi / num;
  const double cb = std::cos(tilt_deg * deg), sb = std::sin(tilt_deg * deg);
  constexpr double half_pi = std::numbers::pi / 2;
  const double horizon_low = 89.5 * deg;
  double numerator = 0, denominator = 0;
  for (int i = 0; i < num; ++i) {
    const double phi1 = i * ai, phi2 = phi1 + ai;
    bool inside = false;
    switch (region) {
      case DiffuseRegion::sky:
        inside = phi2 <= half_pi + 1e-12;
        break;
      case DiffuseRegion::horizon:
        inside = phi1 >= horizon_low - 1e-12 && phi2 <= half_pi + 1e-12;
        break;
      case DiffuseRegion::ground:
        inside = phi1 >= half_pi - 1e-12;
        break;
    }
    if (!inside) continue;
    const double phi = phi1 + ai / 2;
    const double da = ai * (std::cos(phi1) - std::cos(phi2));
    const double a = cb * std::cos(phi), b = sb * std::sin(phi);
    for (int j = 0; j < 2 * num; ++j) {
      const double c = a + b * std::cos(j * ai + ai / 2);
      if (c <= 0) continue;  // behind the plane
      numerator += iam_of_cos(c) * c * da;
      denominator += c * da;
    }
  }
  return denominator > 0 ? numerator / denominator : 0.0;
}

}  // namespace

double physical_iam(double aoi_deg, const GlassCover& g) {
  const double theta = std::abs(aoi_deg) * deg;
  if (!std::isfinite(theta) || theta >= std::numbers::pi / 2) return 0.0;
  if (theta < 1e-6) return 1.0;
  const double r = std::asin(std::sin(theta) / g.n);  // the refracted angle
  const auto transmittance = [&](double t, double tr) {
    const double s = std::sin(tr - t) / std::sin(tr + t), p = std::tan(tr - t) / std::tan(tr + t);
    return std::exp(-g.k * g.l / std::cos(tr)) * (1 - (s * s + p * p) / 2);
  };
  const double normal = std::exp(-g.k * g.l) * (1 - std::pow((g.n - 1) / (g.n + 1), 2));
  return std::max(0.0, transmittance(theta, r) / normal);
}

double profile_iam(const std::vector<std::pair<double, double>>& profile, double aoi_deg) {
  const double a = std::abs(aoi_deg);
  if (profile.empty()) return 1.0;
  auto at = [&](double x) {
    if (x <= profile.front().first) return profile.front().second;
    for (std::size_t i = 1; i < profile.size(); ++i)
      if (x <= profile[i].first) {
        const auto [x0, y0] = profile[i - 1];
        const auto [x1, y1] = profile[i];
        return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
      }
    const auto [xl, yl] = profile.back();
    if (xl >= 90 || x >= 90) return x >= 90 ? 0.0 : yl;
    return yl * (90 - x) / (90 - xl);
  };
  const double at_normal = at(0);
  if (!(at_normal > 0)) return 0.0;
  return std::clamp(at(a) / at_normal, 0.0, 1.0);
}

double marion_integrate(const std::function<double(double)>& iam, double tilt_deg, DiffuseRegion region,
                        int num) {
  return integrate([&](double c) { return iam(std::acos(std::min(1.0, c)) / deg); }, tilt_deg, region, num);
}

IncidenceModifier::IncidenceModifier() {
  beam_.fill(1.0);
  diffuse_.fill(DiffuseIam{});
}

IncidenceModifier::IncidenceModifier(const std::function<double(double)>& iam) : lossless_(false) {
  for (int i = 0; i <= beam_steps; ++i)
    beam_[static_cast<std::size_t>(i)] = iam(std::acos(static_cast<double>(i) / beam_steps) / deg);
  // The table is read by cosine; integrating on a grid of 2° cells (0.2° for the horizon band)
  // keeps the build at a few milliseconds and within 0.1 % of the paper's finer grid. The ground
  // seen by a plane of tilt β is the sky seen by one of tilt 180° − β (a mirror image).
  const auto lookup = [this](double c) { return beam(c); };
  std::array<double, tilt_steps + 1> sky{};
  for (int t = 0; t <= tilt_steps; ++t)
    sky[static_cast<std::size_t>(t)] = integrate(lookup, t, DiffuseRegion::sky, 90);
  for (int t = 0; t <= tilt_steps; ++t) {
    auto& d = diffuse_[static_cast<std::size_t>(t)];
    d.sky = sky[static_cast<std::size_t>(t)];
    d.ground = sky[static_cast<std::size_t>(tilt_steps - t)];
    d.horizon = integrate(lookup, t, DiffuseRegion::horizon, 900);
  }
}

const IncidenceModifier& IncidenceModifier::physical() {
  static const IncidenceModifier shared([](double aoi) { return physical_iam(aoi); });
  return shared;
}

double IncidenceModifier::beam(double cos_aoi) const {
  if (lossless_) return 1.0;
  if (!(cos_aoi > 0)) return 0.0;
  const double x = std::min(1.0, cos_aoi) * beam_steps;
  const auto i = std::min(static_cast<int>(x), beam_steps - 1);
  const double f = x - i;
  return beam_[static_cast<std::size_t>(i)] * (1 - f) + beam_[static_cast<std::size_t>(i + 1)] * f;
}

DiffuseIam IncidenceModifier::diffuse(double tilt_deg) const {
  if (lossless_) return {};
  const double x = std::clamp(tilt_deg, 0.0, static_cast<double>(tilt_steps));
  const auto i = std::min(static_cast<int>(x), tilt_steps - 1);
  const double f = x - i;
  const auto& a = diffuse_[static_cast<std::size_t>(i)];
  const auto& b = diffuse_[static_cast<std::size_t>(i + 1)];
  return {a.sky + (b.sky - a.sky) * f, a.horizon + (b.horizon - a.horizon) * f,
          a.ground + (b.ground - a.ground) * f};
}

}  // namespace tessaray::cloud::energy
