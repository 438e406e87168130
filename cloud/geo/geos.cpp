/*
 * Wraps calls of the GEOS C API so that raw results come back as owning handles and failed
 * constructions as exceptions. A context is created with each object and passed to each call; GEOS
 * reports its messages through a callback into error_, which the throwing methods then quote. New
 * geometries pass through own(), whose deleter keeps the context handle, so a Geom or Prepared
 * must be destroyed before the Geos that made it. Queries read borrowed pointers and leave
 * ownership with the caller.
 */
#include "cloud/geo/geos.hpp"

#include <utility>

namespace tessaray::cloud::geo {

Geos::Geos() : ctx_(GEOS_init_r()) {
  if (!ctx_) throw GeosError("GEOS context could not be created");
  // GEOS keeps this address for its callback, so the object must stay where it was built; the
  // deleted copy operations also rule out moving it.
  GEOSContext_setErrorMessageHandler_r(ctx_, &Geos::on_error, this);
}

Geos::~Geos() { GEOS_finish_r(ctx_); }

// Static because GEOS takes a plain function pointer; self is the object registered in the
// constructor. Writing through it is how error_ changes during methods that are const.
void Geos::on_error(const char* message, void* self) {
  static_cast<Geos*>(self)->error_ = message ? message : "unknown GEOS error";
}

// The operation's name goes in front of the message, as in "difference: ...", with "GEOS failed"
// standing in when no message was ever recorded.
Geom Geos::own(GEOSGeometry* g, const char* what) const {
  if (!g) throw GeosError(std::string(what) + ": " + (error_.empty() ? "GEOS failed" : error_));
  return Geom(g, GeomDeleter{ctx_});
}

GEOSCoordSequence* Geos::sequence(const Ring& ring, bool close) const {
  // An empty ring has no front() to repeat, so it is left empty. Four distinct corners give n = 5,
  // with the first corner written again at index 4; a ring that already ends where it starts keeps
  // its size.
  const bool add_closing = close && !ring.empty() && !(ring.front() == ring.back());
  const auto n = static_cast<unsigned>(ring.size() + (add_closing ? 1 : 0));
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, n, 2);
  if (!seq) throw GeosError("coordinate sequence: " + error_);
  for (unsigned i = 0; i < ring.size(); ++i) GEOSCoordSeq_setXY_r(ctx_, seq, i, ring[i].x, ring[i].y);
  if (add_closing) GEOSCoordSeq_setXY_r(ctx_, seq, n - 1, ring.front().x, ring.front().y);
  return seq;
}

// Raw pointers change hands at each step: a linear ring takes over its coordinate sequence, and
// the polygon takes over the shell and the hole rings. Only the pointer array in inner stays ours.
Geom Geos::polygon(const Ring& shell, std::span<const Ring> holes) const {
  // A ring needs four points once closed; GEOS reports anything shorter as an error.
  GEOSGeometry* outer = GEOSGeom_createLinearRing_r(ctx_, sequence(shell, true));
  if (!outer) throw GeosError("polygon shell: " + error_);
  std::vector<GEOSGeometry*> inner;
  inner.reserve(holes.size());
  for (const Ring& h : holes) {
    GEOSGeometry* r = GEOSGeom_createLinearRing_r(ctx_, sequence(h, true));
    if (!r) {
      // No polygon owns these rings yet, so the shell and the holes built so far must be destroyed
      // by hand before throwing.
      for (GEOSGeometry* done : inner) GEOSGeom_destroy_r(ctx_, done);
      GEOSGeom_destroy_r(ctx_, outer);
      throw GeosError("polygon hole: " + error_);
    }
    inner.push_back(r);
  }
  return own(GEOSGeom_createPolygon_r(ctx_, outer, inner.data(), static_cast<unsigned>(inner.size())),
             "polygon");
}

Geom Geos::rectangle(double xmin, double ymin, double xmax, double ymax) const {
  return own(GEOSGeom_createRectangle_r(ctx_, xmin, ymin, xmax, ymax), "rectangle");
}

// The points are passed on unclosed, since closing them would add a segment back to the start.
Geom Geos::line(const Ring& points) const {
  return own(GEOSGeom_createLineString_r(ctx_, sequence(points, false)), "line");
}

Geom Geos::point(XY p) const { return own(GEOSGeom_createPointFromXY_r(ctx_, p.x, p.y), "point"); }

Geom Geos::collection(std::vector<Geom> parts) const {
  std::vector<GEOSGeometry*> raw;
  // Reserving first means push_back cannot throw between a release() and the hand-over, when
  // nothing else owns the pointer.
  raw.reserve(parts.size());
  for (Geom& g : parts) raw.push_back(g.release());
  // The collection takes over the parts but not the array that lists them.
  return own(GEOSGeom_createCollection_r(ctx_, GEOS_GEOMETRYCOLLECTION, raw.data(),
                                         static_cast<unsigned>(raw.size())),
             "collection");
}

Geom Geos::empty_polygon() const { return own(GEOSGeom_createEmptyPolygon_r(ctx_), "empty polygon"); }

Geom Geos::clone(const GEOSGeometry* g) const { return own(GEOSGeom_clone_r(ctx_, g), "clone"); }

Geom Geos::buffer(const GEOSGeometry* g, double width, int quadrant_segments) const {
  return own(GEOSBuffer_r(ctx_, g, width, quadrant_segments), "buffer");
}

// Mitred joins keep corners sharp up to a mitre limit of 5.0, and square caps extend a line past
// its ends by the buffer width.
Geom Geos::flat_buffer(const GEOSGeometry* g, double width) const {
  return own(GEOSBufferWithStyle_r(ctx_, g, width, 8, GEOSBUF_CAP_SQUARE, GEOSBUF_JOIN_MITRE, 5.0), "buffer");
}

Geom Geos::difference(const GEOSGeometry* a, const GEOSGeometry* b) const {
  return own(GEOSDifference_r(ctx_, a, b), "difference");
}

Geom Geos::intersection(const GEOSGeometry* a, const GEOSGeometry* b) const {
  return own(GEOSIntersection_r(ctx_, a, b), "intersection");
}

Geom Geos::unite(std::vector<Geom> parts) const {
  // With no parts the answer is an empty polygon, so callers get a usable geometry and not null.
  if (parts.empty()) return empty_polygon();
  Geom all = collection(std::move(parts));
  // The union is a new geometry; the collection, and the parts inside it, are freed on return.
  return own(GEOSUnaryUnion_r(ctx_, all.get()), "union");
}

Geom Geos::make_valid(const GEOSGeometry* g) const { return own(GEOSMakeValid_r(ctx_, g), "make valid"); }

double Geos::area(const GEOSGeometry* g) const {
  double a = 0;
  // GEOS returns 0 when the calculation fails, which keeps a failure distinct from a true area of
  // 0.
  if (!GEOSArea_r(ctx_, g, &a)) throw GeosError("area: " + error_);
  return a;
}

double Geos::length(const GEOSGeometry* g) const {
  double l = 0;
  if (!GEOSLength_r(ctx_, g, &l)) throw GeosError("length: " + error_);
  return l;
}

// GEOS predicates answer 1 for true, 0 for false and 2 for an exception. Comparing with 1 makes a
// failed check read as false, here and in the other predicates below.
bool Geos::is_valid(const GEOSGeometry* g) const { return GEOSisValid_r(ctx_, g) == 1; }

std::string Geos::invalid_reason(const GEOSGeometry* g) const {
  char* text = GEOSisValidReason_r(ctx_, g);
  if (!text) return error_;
  std::string out = text;
  // GEOS allocated the text, so it must be released through the same context once copied.
  GEOSFree_r(ctx_, text);
  return out;
}

bool Geos::is_empty(const GEOSGeometry* g) const { return GEOSisEmpty_r(ctx_, g) == 1; }

bool Geos::intersects(const GEOSGeometry* a, const GEOSGeometry* b) const {
  return GEOSIntersects_r(ctx_, a, b) == 1;
}

XY Geos::centroid(const GEOSGeometry* g) const {
  Geom c = own(GEOSGetCentroid_r(ctx_, g), "centroid");
  XY p;
  // The centroid of an empty geometry is an empty point without coordinates, so the answer is then
  // the default (0, 0).
  if (is_empty(c.get())) return p;
  GEOSGeomGetX_r(ctx_, c.get(), &p.x);
  GEOSGeomGetY_r(ctx_, c.get(), &p.y);
  return p;
}

Geos::Extent Geos::extent(const GEOSGeometry* g) const {
  Extent e{};
  if (!GEOSGeom_getExtent_r(ctx_, g, &e.xmin, &e.ymin, &e.xmax, &e.ymax))
    throw GeosError("extent: " + error_);
  return e;
}

// The result only refers to g, so g must stay alive and unchanged as long as the Prepared is used.
Prepared Geos::prepare(const GEOSGeometry* g) const {
  const GEOSPreparedGeometry* p = GEOSPrepare_r(ctx_, g);
  if (!p) throw GeosError("prepare: " + error_);
  return Prepared(p, PreparedDeleter{ctx_});
}

bool Geos::contains(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const {
  return GEOSPreparedContains_r(ctx_, p, g) == 1;
}

// Differs from contains() at the boundary: a point on the edge of a square is covered by it but
// not contained in it.
bool Geos::covers(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const {
  return GEOSPreparedCovers_r(ctx_, p, g) == 1;
}

bool Geos::intersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g) const {
  return GEOSPreparedIntersects_r(ctx_, p, g) == 1;
}

Ring Geos::coordinates(const GEOSGeometry* g) const {
  // The sequence belongs to g and must not be freed here. Only points, lines and rings have one;
  // for other types it is null and the answer is an empty ring.
  const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx_, g);
  Ring out;
  if (!seq) return out;
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(ctx_, seq, &n);
  out.resize(n);
  for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(ctx_, seq, i, &out[i].x, &out[i].y);
  return out;
}

// Walks multipolygons and collections recursively, so nested parts come out as one flat list in
// their stored order. Points, lines and empty polygons add nothing: a collection of one polygon
// and one line gives one entry. Rings keep their closing point, so a square's shell has five
// points.
std::vector<Geos::PolygonRings> Geos::polygons(const GEOSGeometry* g) const {
  std::vector<PolygonRings> out;
  const int type = GEOSGeomTypeId_r(ctx_, g);
  if (type == GEOS_POLYGON) {
    if (is_empty(g)) return out;
    PolygonRings p;
    p.shell = coordinates(GEOSGetExteriorRing_r(ctx_, g));
    const int holes = GEOSGetNumInteriorRings_r(ctx_, g);
    for (int i = 0; i < holes; ++i) p.holes.push_back(coordinates(GEOSGetInteriorRingN_r(ctx_, g, i)));
    out.push_back(std::move(p));
  } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
    const int n = GEOSGetNumGeometries_r(ctx_, g);
    for (int i = 0; i < n; ++i) {
      auto part = polygons(GEOSGetGeometryN_r(ctx_, g, i));
      for (auto& p : part) out.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace tessaray::cloud::geo
