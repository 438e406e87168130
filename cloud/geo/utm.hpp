// WGS 84 longitude/latitude <-> metres in the UTM zone of a reference point (the zone of a plot's
// centroid), through a PROJ pipeline that needs no database. Each object owns its PROJ context, so
// objects may be used on different threads (one object per thread).
#pragma once

#include <proj.h>

#include <memory>
#include <span>

#include "cloud/geo/geos.hpp"

namespace tessaray::cloud::geo {

class UtmProjection {
 public:
  // The zone (1..60) and hemisphere of the given point; throws std::runtime_error when PROJ fails.
  UtmProjection(double lon, double lat);
  ~UtmProjection();
  UtmProjection(const UtmProjection&) = delete;
  UtmProjection& operator=(const UtmProjection&) = delete;

  int zone() const { return zone_; }
  bool south() const { return south_; }
  // EPSG code of the zone: 326xx north, 327xx south.
  int epsg() const { return (south_ ? 32700 : 32600) + zone_; }

  XY forward(double lon, double lat) const;  // degrees -> metres
  XY inverse(double x, double y) const;      // metres -> degrees
  Ring forward(const Ring& lonlat) const;
  Ring inverse(const Ring& metres) const;
  // In place on any number of points (one PROJ call).
  void forward_in_place(std::span<XY> points) const;
  void inverse_in_place(std::span<XY> points) const;

  static int zone_of(double lon);

 private:
  void transform(std::span<XY> points, PJ_DIRECTION dir) const;
  int zone_;
  bool south_;
  PJ_CONTEXT* ctx_;
  PJ* pj_;
};

}  // namespace tessaray::cloud::geo
