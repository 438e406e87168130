/*
 * Gathers the shapes of a run's plots from JSON site records and layout results into flat point
 * buffers, one set per layer. Shapes read from JSON are stored in degrees, while the buildable
 * area comes from the geometry engine in metres; finish() derives the other unit for each layer.
 * The first plot that yields an origin fixes the UTM zone, and the plots after it share that
 * projection. Labels, boundary names and arrester radii are pushed along with their shapes, so
 * their order must follow the order of the paths. finish() moves the drawing out of the builder,
 * so it belongs after the last add() and is called once.
 */
#include "cloud/exports/drawing.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cloud/geo/utm.hpp"
#include "cloud/layout/site.hpp"

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;

// style_of() indexes this table by the Layer value, so rows must stay in enum order: ac_cables is
// 6 and takes the seventh row. A new layer needs its row at the same position, since a missing one
// would shift the rest or leave an empty style at the end.
constexpr std::array<LayerStyle, layer_count> styles = {{
    // dxf name, ACI, title, closed, colour, fill
    {"PLOT-BOUNDARY", 3, "Boundaries", true, 0.13, 0.55, 0.13, 0},
    {"BUILDABLE-AREA", 8, "Buildable area", true, 0.5, 0.5, 0.5, 0},
    {"OBSTACLES", 30, "Obstacles", true, 0.55, 0.4, 0.3, 0.45},
    {"WATER", 5, "Water", true, 0.2, 0.45, 0.85, 0.45},
    {"LINE-OBSTRUCTIONS", 6, "Line obstructions", false, 0.75, 0.1, 0.6, 0},
    {"ARRESTER-PROTECTION", 40, "Protection circles", true, 0.95, 0.6, 0.05, 0},
    {"AC-CABLES", 210, "AC cables", false, 0.6, 0.1, 0.55, 0},
    {"DC-CABLES", 150, "DC cables", false, 0.1, 0.45, 0.75, 0},
    {"TABLES", 4, "Tables", true, 0.1, 0.2, 0.45, 0.85},
    {"INVERTERS", 2, "Inverters", true, 0.1, 0.65, 0.3, 1},
    {"ICR", 1, "ICRs", true, 0.85, 0.12, 0.12, 1},
    {"ARRESTERS", 40, "Lightning arresters", true, 0.95, 0.55, 0.0, 1},
}};

// The size is checked before the elements are read. Extra numbers, such as a height, are accepted
// and ignored.
bool is_point(const json& p) { return p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number(); }

// Gives a missing key, a value that is not an array and a parent that is not an object the same
// answer: one shared empty array. Callers can loop without checks. The result is a reference into
// `object`, which must outlive its use.
const json& list(const json& object, const char* key) {
  static const json empty = json::array();
  if (!object.is_object()) return empty;
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

// Adds a ring or polyline in degrees; a ring loses its closing point (the writers close it).
// Answers false (and adds nothing) when fewer than two points are usable.
bool add_path(Paths& paths, const json& points, bool closed) {
  // Remembers where this path begins, so that a rejected path can be rolled back without touching
  // the ones before it.
  const std::size_t start = paths.degrees.size();
  for (const json& p : points)
    if (is_point(p)) paths.degrees.push_back({p[0].get<double>(), p[1].get<double>()});
  std::size_t n = paths.degrees.size() - start;
  // A ring A B C A is kept as A B C. A ring A A shrinks to one point and is then rejected by the
  // check below.
  if (closed && n >= 2 && paths.degrees[start] == paths.degrees.back()) {
    paths.degrees.pop_back();
    --n;
  }
  if (n < 2) {
    paths.degrees.resize(start);
    return false;
  }
  // The end is an offset into the whole buffer: paths of 4 and 3 points give ends 4 and 7, and the
  // second begins at 4.
  paths.ends.push_back(static_cast<std::uint32_t>(paths.degrees.size()));
  return true;
}

// Counterpart of add_path() for rings already in metres. The ends are counted in the metres buffer
// here and in the degrees buffer there, so one layer must be filled by only one of the two before
// finish().
void add_metres(Paths& paths, const geo::Ring& ring) {
  for (XY p : ring) paths.metres.push_back(p);
  if (ring.size() >= 2 && ring.front() == ring.back()) paths.metres.pop_back();
  paths.ends.push_back(static_cast<std::uint32_t>(paths.metres.size()));
}

// Where a label goes: the average of the first four points of the ring (its centre for a
// rectangle).
XY label_point(std::span<const XY> ring) {
  // Corners (0,0), (4,0), (4,2), (0,2) give (2,1). The closing point must already be gone, or a
  // triangle would count its first corner twice. An empty ring gives the zero sum instead of
  // dividing by zero.
  const std::size_t n = std::min<std::size_t>(ring.size(), 4);
  XY sum;
  for (std::size_t i = 0; i < n; ++i) sum = {sum.x + ring[i].x, sum.y + ring[i].y};
  return n ? XY{sum.x / static_cast<double>(n), sum.y / static_cast<double>(n)} : sum;
}

// Records are matched to rings by position. Without a usable record the number is the position
// counted from one, so the third ring (i = 2) becomes 3.
int record_index(const json& records, std::size_t i) {
  if (i < records.size() && records[i].is_object()) {
    const auto it = records[i].find("index");
    if (it != records[i].end() && it->is_number_integer()) return it->get<int>();
  }
  return static_cast<int>(i) + 1;
}

double record_number(const json& records, std::size_t i, const char* key, double fallback) {
  if (i < records.size() && records[i].is_object()) {
    const auto it = records[i].find(key);
    if (it != records[i].end() && it->is_number()) return it->get<double>();
  }
  return fallback;
}

// The plot's buildable area in the drawing's metres (empty when the engine finds none).
void add_buildable(Paths& out, const geo::Geos& geos, const geo::UtmProjection& utm, const json& boundary,
                   double road_m) {
  auto plot = layout::read_plot(boundary);
  if (!plot) return;
  auto site = layout::build_site(geos, utm, *plot, road_m, false, layout::EngineSettings{});
  if (!site) return;
  // The area may fall into several parts. Shells and holes are stored alike as separate rings,
  // which suits a layer drawn as outlines only.
  for (const auto& part : geos.polygons(site->buildable.get())) {
    add_metres(out, part.shell);
    for (const auto& hole : part.holes) add_metres(out, hole);
  }
}

// The centre of the boundary is preferred; failing that, the first usable table corner stands in.
// The answer is in degrees, and empty when the plot has neither.
std::optional<XY> origin_of(const PlotSource& p) {
  if (p.boundary) {
    if (auto plot = layout::read_plot(*p.boundary)) return plot->centre();
  }
  if (p.result)
    for (const json& ring : list(*p.result, "placed_tables_wgs84"))
      for (const json& pt : ring)
        if (is_point(pt)) return XY{pt[0].get<double>(), pt[1].get<double>()};
  return std::nullopt;
}

}  // namespace

const LayerStyle& style_of(Layer layer) { return styles[static_cast<std::size_t>(layer)]; }

std::string Drawing::crs_name() const {
  return fmt::format("WGS 84 / UTM zone {}{}", utm_zone, south ? 'S' : 'N');
}

// Reads the metres only, so it is meaningful once finish() has filled them. Label positions are
// not counted.
Drawing::Extent Drawing::extent() const {
  Extent e{1e300, 1e300, -1e300, -1e300};
  for (const Paths& paths : layers)
    for (XY p : paths.metres) {
      e.x0 = std::min(e.x0, p.x);
      e.y0 = std::min(e.y0, p.y);
      e.x1 = std::max(e.x1, p.x);
      e.y1 = std::max(e.y1, p.y);
    }
  // The box starts inside out, and a single point is enough to turn it round. If it is still
  // inverted there were no points, and a zero box is returned instead of the huge start values.
  if (e.x0 > e.x1) return {};
  return e;
}

// `utm` stays null until a plot supplies an origin; add() and finish() both use that as the sign
// of whether anything can be drawn.
struct DrawingBuilder::State {
  double road_m = 0;
  std::unique_ptr<geo::UtmProjection> utm;
  geo::Geos geos;
  Drawing d;
};

DrawingBuilder::DrawingBuilder(const json& params) : state_(std::make_unique<State>()) {
  if (params.is_object() && params.contains("perimeter_road_width") &&
      params["perimeter_road_width"].is_number())
    state_->road_m = params["perimeter_road_width"].get<double>();
}

// Defined here because the unique_ptr can only destroy State where the type is complete.
DrawingBuilder::~DrawingBuilder() = default;

void DrawingBuilder::add(const PlotSource& source) {
  State& st = *state_;
  Drawing& d = st.d;
  if (!st.utm) {
    const auto origin = origin_of(source);
    // Until the zone is known, a plot without an origin is skipped whole, its summary figures
    // included. Once the zone is set, this test no longer applies to later plots.
    if (!origin) return;
    st.utm = std::make_unique<geo::UtmProjection>(origin->x, origin->y);
    d.utm_zone = st.utm->zone();
    d.south = st.utm->south();
  }
  auto at = [&](Layer l) -> Paths& { return d.layers[static_cast<std::size_t>(l)]; };
  // Static, so that the references below can bind to it when a record is absent, with no copy of
  // the real one.
  static const json none = json::object();
  const json& boundary = source.boundary && source.boundary->is_object() ? *source.boundary : none;
  const json& plot = source.result && source.result->is_object() ? *source.result : none;
  d.summary.add(plot);
  auto& labels = d.labels;

  if (add_path(at(Layer::boundaries), boundary.value("coords", json::array()), true)) {
    const auto& b = at(Layer::boundaries);
    std::string name = plot.value("boundary_name", boundary.value("name", std::string()));
    // Pushed even when empty, because the names must stay aligned with the paths of the boundaries
    // layer.
    d.boundary_names.push_back(name);
    if (!name.empty()) {
      XY sum;
      const auto ring = b.in_degrees(b.size() - 1);
      // Averages all the corners, not just four as label_point() does, since a plot is rarely a
      // rectangle. The division is sound because add_path() accepted at least two points.
      for (XY p : ring) sum = {sum.x + p.x, sum.y + p.y};
      const double n = static_cast<double>(ring.size());
      labels.push_back({std::move(name), LabelKind::plot, {sum.x / n, sum.y / n}, {}});
    }
  }
  for (const json& r : list(boundary, "obstacles")) add_path(at(Layer::obstacles), r, true);
  for (const json& r : list(boundary, "water_obstacles")) add_path(at(Layer::water), r, true);
  for (const json& r : list(boundary, "line_obstructions")) add_path(at(Layer::line_obstructions), r, false);
  if (source.boundary) {
    // A failure in the site geometry costs this plot its buildable area only; its other shapes are
    // still drawn.
    try {
      add_buildable(at(Layer::buildable), st.geos, *st.utm, boundary, st.road_m);
    } catch (const std::exception& e) {
      spdlog::warn("exports: no buildable area for plot \"{}\": {}", boundary.value("name", ""), e.what());
    }
  }

  for (const json& r : list(plot, "placed_tables_wgs84")) add_path(at(Layer::tables), r, true);
  for (const json& r : list(plot, "placed_string_inverters_wgs84")) add_path(at(Layer::inverters), r, true);
  for (const json& r : list(plot, "dc_cable_runs_wgs84")) add_path(at(Layer::dc_cables), r, false);
  for (const json& r : list(plot, "ac_cable_runs_wgs84")) add_path(at(Layer::ac_cables), r, false);
  for (const json& r : list(plot, "placed_las_circles_wgs84")) add_path(at(Layer::protection), r, true);

  const json& icr_records = list(plot, "placed_icrs");
  const json& icr_rings = list(plot, "placed_icrs_wgs84");
  for (std::size_t i = 0; i < icr_rings.size(); ++i) {
    Paths& icrs = at(Layer::icrs);
    // Skipping an unusable ring does not renumber the rest, because `i` still counts it: without
    // records, the second ring stays ICR-2 even if the first was dropped.
    if (!add_path(icrs, icr_rings[i], true)) continue;
    labels.push_back({"ICR-" + std::to_string(record_index(icr_records, i)),
                      LabelKind::icr,
                      label_point(icrs.in_degrees(icrs.size() - 1)),
                      {}});
  }
  const json& la_records = list(plot, "placed_las");
  const json& la_rings = list(plot, "placed_las_wgs84");
  for (std::size_t i = 0; i < la_rings.size(); ++i) {
    Paths& las = at(Layer::arresters);
    if (!add_path(las, la_rings[i], true)) continue;
    labels.push_back({"LA-" + std::to_string(record_index(la_records, i)),
                      LabelKind::arrester,
                      label_point(las.in_degrees(las.size() - 1)),
                      {}});
    // Pushed only for an accepted ring, together with its label, so radius, label and path share
    // one order. A missing radius becomes 0.
    d.arrester_radius_m.push_back(record_number(la_records, i, "radius", 0));
  }
}

Drawing DrawingBuilder::finish() {
  State& st = *state_;
  if (!st.utm) throw std::runtime_error("the layout has nothing to draw");
  Drawing d = std::move(st.d);
  // Every layer to metres (one PROJ call each); the buildable area the other way round.
  for (std::size_t l = 0; l < layer_count; ++l) {
    Paths& p = d.layers[l];
    if (static_cast<Layer>(l) == Layer::buildable) {
      // The projection works in place, so the points are copied first. The number of points does
      // not change, which keeps the same `ends` valid for both buffers.
      p.degrees = p.metres;
      st.utm->inverse_in_place(p.degrees);
    } else {
      p.metres = p.degrees;
      st.utm->forward_in_place(p.metres);
    }
  }
  std::vector<XY> label_points;
  label_points.reserve(d.labels.size());
  for (const Label& l : d.labels) label_points.push_back(l.degrees);
  st.utm->forward_in_place(label_points);
  for (std::size_t i = 0; i < d.labels.size(); ++i) d.labels[i].metres = label_points[i];
  // Labels were added in the order of the arrester rings, so filtering them by kind gives centre i
  // for radius i.
  for (const Label& l : d.labels)
    if (l.kind == LabelKind::arrester) d.arrester_centre_m.push_back(l.metres);
  return d;
}

// The order of `plots` matters, since the first with an origin sets the zone. An empty span ends
// in the exception from finish().
Drawing build_drawing(std::span<const PlotSource> plots, const json& params) {
  DrawingBuilder builder(params);
  for (const PlotSource& p : plots) builder.add(p);
  return builder.finish();
}

}  // namespace tessaray::cloud::exports
