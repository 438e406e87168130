// The plant as the export writers draw it: every shape of a finished layout (the site's plots,
// obstacles, water and lines, the buildable area, and the layout's tables, ICRs, inverters,
// cables and arresters), sorted into layers, both in WGS 84 degrees and in metres of one UTM
// zone, plus the labels and the plant's figures. Built once per run; the DXF, PDF and KMZ writers
// only read it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/exports/summary.hpp"
#include "cloud/geo/geos.hpp"

namespace tessaray::cloud::exports {

using geo::XY;

// Many rings or polylines kept in two flat point buffers (degrees and metres, same offsets).
struct Paths {
  std::vector<XY> degrees;          // longitude, latitude
  std::vector<XY> metres;           // easting, northing in the drawing's zone
  std::vector<std::uint32_t> ends;  // where each path ends (exclusive)

  std::size_t size() const { return ends.size(); }
  std::size_t begin_of(std::size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
  std::span<const XY> in_metres(std::size_t i) const {
    return {metres.data() + begin_of(i), metres.data() + ends[i]};
  }
  std::span<const XY> in_degrees(std::size_t i) const {
    return {degrees.data() + begin_of(i), degrees.data() + ends[i]};
  }
};

// The layers, in drawing order (bottom first).
enum class Layer : int {
  boundaries,
  buildable,
  obstacles,
  water,
  line_obstructions,
  protection,  // arresters' protection circles
  ac_cables,
  dc_cables,
  tables,
  inverters,
  icrs,
  arresters,
  count
};
inline constexpr std::size_t layer_count = static_cast<std::size_t>(Layer::count);

struct LayerStyle {
  std::string_view dxf_name;  // CAD layer name
  int aci;                    // AutoCAD colour index
  std::string_view title;     // folder and legend name
  bool closed;                // rings (true) or polylines
  double r, g, b;             // colour of the PDF and the KMZ
  double fill_alpha;          // 0: outline only
};
const LayerStyle& style_of(Layer layer);

enum class LabelKind { plot, icr, arrester };

struct Label {
  std::string text;  // "ICR-1", "LA-1", or the plot's name
  LabelKind kind;
  XY degrees;
  XY metres;
};

struct Drawing {
  int utm_zone = 0;
  bool south = false;
  int epsg() const { return (south ? 32700 : 32600) + utm_zone; }
  std::string crs_name() const;  // "WGS 84 / UTM zone 43N"

  std::array<Paths, layer_count> layers;
  std::vector<Label> labels;
  std::vector<std::string> boundary_names;  // aligned with the boundaries layer
  std::vector<double> arrester_radius_m;    // aligned with the arresters layer
  std::vector<XY> arrester_centre_m;        // aligned with the arresters layer
  PlantSummary summary;

  const Paths& operator[](Layer l) const { return layers[static_cast<std::size_t>(l)]; }
  Paths& operator[](Layer l) { return layers[static_cast<std::size_t>(l)]; }

  // Extent of the drawing in metres (the plots, and the layout where it reaches beyond them).
  struct Extent {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
  };
  Extent extent() const;
};

// One plot of a finished run: its site record (name, coords, obstacles, water_obstacles,
// line_obstructions) and its layout result (one element of the layout result document).
struct PlotSource {
  const nlohmann::json* boundary;  // may be null: the plot is then drawn without its site shapes
  const nlohmann::json* result;
};

// Builds the drawing of a run's plots one by one (so that each plot's parsed result can be
// dropped once it is drawn). `params` are the run's checked layout parameters (the perimeter
// road gives the buildable area). The metres are those of the UTM zone of the first plot's
// centre, the zone its layout was computed in.
class DrawingBuilder {
 public:
  explicit DrawingBuilder(const nlohmann::json& params);
  ~DrawingBuilder();
  void add(const PlotSource& plot);
  // Throws std::runtime_error when there is nothing to draw.
  Drawing finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// All plots at once.
Drawing build_drawing(std::span<const PlotSource> plots, const nlohmann::json& params);

}  // namespace tessaray::cloud::exports
