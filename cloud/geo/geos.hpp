// Thin RAII layer over the GEOS C API (Debian ships only the C headers). One `Geos` context per
// thread of work; every geometry it makes is owned by a `Geom` that frees it with that context.
#pragma once

#include <geos_c.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaray::cloud::geo {

struct XY {
  double x = 0;
  double y = 0;
  friend bool operator==(const XY&, const XY&) = default;
};
using Ring = std::vector<XY>;

class Geos;

struct GeomDeleter {
  GEOSContextHandle_t ctx = nullptr;
  void operator()(GEOSGeometry* g) const noexcept {
    if (g) GEOSGeom_destroy_r(ctx, g);
  }
};
using Geom = std::unique_ptr<GEOSGeometry, GeomDeleter>;

struct PreparedDeleter {
  GEOSContextHandle_t ctx = nullptr;
  void operator()(const GEOSPreparedGeometry* g) const noexcept {
    if (g) GEOSPreparedGeom_destroy_r(ctx, g);
  }
};
// A prepared geometry refers to its source geometry, which must outlive it.
using Prepared = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

struct GeosError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Geos {
 public:
  Geos();
  ~Geos();
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  GEOSContextHandle_t handle() const { return ctx_; }

  // Takes ownership of a raw result; throws GeosError (with GEOS's last message) on null.
  Geom own(GEOSGeometry* g, const char* what) const;

  // Construction. Rings are closed here when the last point differs from the first.
  Geom polygon(const Ring& shell, std::span<const Ring> holes = {}) const;
  Geom rectangle(double xmin, double ymin, double xmax, double ymax) const;
  Geom line(const Ring& points) const;
  Geom point(XY p) const;
  Geom collection(std::vector<Geom> parts) const;  // a GeometryCollection of any parts
  Geom empty_polygon() const;

  // Operations (each answers a new geometry).
  Geom clone(const GEOSGeometry* g) const;
  Geom buffer(const GEOSGeometry* g, double width, int quadrant_segments = 8) const;
  Geom flat_buffer(const GEOSGeometry* g, double width) const;  // square caps, mitred joins
  Geom difference(const GEOSGeometry* a, const GEOSGeometry* b) const;
  Geom intersection(const GEOSGeometry* a, const GEOSGeometry* b) const;
  Geom unite(std::vector<Geom> parts) const;  // unary union of all parts
  Geom make_valid(const GEOSGeometry* g) const;

  // Queries.
  double area(const GEOSGeometry* g) const;
  double length(const GEOSGeometry* g) const;
  bool is_valid(const GEOSGeometry* g) const;
  std::string invalid_reason(const GEOSGeometry* g) const;
  bool is_empty(const GEOSGeometry* g) const;
  bool intersects(const GEOSGeometry* a, const GEOSGeometry* b) const;
  XY centroid(const GEOSGeometry* g) const;
  struct Extent {
    double xmin, ymin, xmax, ymax;
  };
  Extent extent(const GEOSGeometry* g) const;

  Prepared prepare(const GEOSGeometry* g) const;
  bool contains(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const;
  bool covers(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const;
  bool intersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const;

  // Polygonal parts of a (multi)polygon or collection, each as shell + holes.
  struct PolygonRings {
    Ring shell;
    std::vector<Ring> holes;
  };
  std::vector<PolygonRings> polygons(const GEOSGeometry* g) const;
  Ring coordinates(const GEOSGeometry* line_or_ring) const;

  const std::string& last_error() const { return error_; }

 private:
  static void on_error(const char* message, void* self);
  GEOSCoordSequence* sequence(const Ring& ring, bool close) const;
  GEOSContextHandle_t ctx_;
  std::string error_;
};

}  // namespace tessaray::cloud::geo
