#include "cloud/energy/tracking.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {
constexpr double deg = std::numbers::pi / 180.0;
}

double tracker_rotation(double zenith_deg, double azimuth_deg, double max_angle_deg, double gcr,
                        bool backtrack) {
  if (zenith_deg >= 90.0) return 0.0;
  // The sun in the plane across the axis: east component against the vertical.
  const double sx = std::sin(zenith_deg * deg) * std::sin(azimuth_deg * deg);
  const double sz = std::cos(zenith_deg * deg);
  double theta = std::atan2(sx, sz);  // true-tracking rotation, radians
  if (backtrack && gcr > 0) {
    const double c = std::abs(std::cos(theta)) / gcr;
    if (c < 1.0) theta -= std::copysign(std::acos(c), theta);
  }
  return std::clamp(theta / deg, -max_angle_deg, max_angle_deg);
}

Plane tracker_plane(double rotation_deg) {
  return {std::abs(rotation_deg), rotation_deg >= 0 ? 90.0 : 270.0};
}

}  // namespace tessaray::cloud::energy
