/*
 * Converts between degrees and metres with one PROJ pipeline, fixed at construction by the
 * reference point's zone and hemisphere. All conversions end in transform(), which overwrites the
 * points it is given; the Ring versions copy first.
 */
#include "cloud/geo/utm.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tessaray::cloud::geo {

int UtmProjection::zone_of(double lon) {
  // fmod keeps the sign, so longitudes below -180 are shifted up a turn. For 77.6: 257.6 / 6 is
  // 42.9, giving zone 43; 180 wraps to zone 1. A tiny negative remainder can round up to 360,
  // hence the cap at 60.
  double l = std::fmod(lon + 180.0, 360.0);
  if (l < 0) l += 360.0;
  int z = static_cast<int>(std::floor(l / 6.0)) + 1;
  return z > 60 ? 60 : z;
}

UtmProjection::UtmProjection(double lon, double lat)
    : zone_(zone_of(lon)), south_(lat < 0), ctx_(proj_context_create()), pj_(nullptr) {
  if (!ctx_) throw std::runtime_error("PROJ context could not be created");
  const std::string def =
      "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=utm +zone=" +
      std::to_string(zone_) + (south_ ? " +south" : "") + " +ellps=WGS84";
  pj_ = proj_create(ctx_, def.c_str());
  if (!pj_) {
    // The destructor does not run when a constructor throws, so the context is freed here, after
    // its message is copied.
    std::string msg = proj_context_errno_string(ctx_, proj_context_errno(ctx_));
    proj_context_destroy(ctx_);
    throw std::runtime_error("UTM projection: " + msg);
  }
}

UtmProjection::~UtmProjection() {
  proj_destroy(pj_);
  proj_context_destroy(ctx_);
}

void UtmProjection::transform(std::span<XY> points, PJ_DIRECTION dir) const {
  if (points.empty()) return;
  // x and y are interleaved, so both strides are sizeof(XY); z and time are absent.
  proj_trans_generic(pj_, dir, &points[0].x, sizeof(XY), points.size(), &points[0].y, sizeof(XY),
                     points.size(), nullptr, 0, 0, nullptr, 0, 0);
}

void UtmProjection::forward_in_place(std::span<XY> points) const { transform(points, PJ_FWD); }
void UtmProjection::inverse_in_place(std::span<XY> points) const { transform(points, PJ_INV); }

XY UtmProjection::forward(double lon, double lat) const {
  XY p{lon, lat};
  transform({&p, 1}, PJ_FWD);
  return p;
}

XY UtmProjection::inverse(double x, double y) const {
  XY p{x, y};
  transform({&p, 1}, PJ_INV);
  return p;
}

Ring UtmProjection::forward(const Ring& lonlat) const {
  Ring out = lonlat;
  forward_in_place(out);
  return out;
}

Ring UtmProjection::inverse(const Ring& metres) const {
  Ring out = metres;
  inverse_in_place(out);
  return out;
}

}  // namespace tessaray::cloud::geo
