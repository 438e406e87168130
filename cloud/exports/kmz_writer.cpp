/*
 * Writes a drawing as KML text and packs it into a zip. The document declares one style per layer
 * first, then a folder for each layer that has shapes, then a folder of label points. Folders
 * refer to styles through ids that both sides get from `style_id`. All the writers append to one
 * string, and text from outside goes through `escaped` before it enters the XML.
 */
#include "cloud/exports/kmz_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "cloud/common/text.hpp"
#include "cloud/kmz/zip_writer.hpp"

namespace tessaray::cloud::exports {
namespace {

void escaped(std::string& out, std::string_view text) { out += common::html_escape(text); }

// KML colours are aabbggrr.
std::string kml_colour(double r, double g, double b, double a) {
  // Channels are clamped to 0..1 and rounded to a byte. Opaque orange, red 1, green 0.5 and blue
  // 0, becomes "ff0080ff".
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return fmt::format("{:02x}{:02x}{:02x}{:02x}", byte(a), byte(b), byte(g), byte(r));
}

// Derived from the layer's DXF name, so "PLOT-BOUNDARY" gives "plot_boundary". These names must
// stay distinct, or two layers would share a style.
std::string style_id(Layer layer) {
  std::string id;
  for (char c : style_of(layer).dxf_name) id += c == '-' ? '_' : static_cast<char>(std::tolower(c));
  return id;
}

// Longitude comes before latitude, as KML requires. A ring must end on its first point, so `close`
// repeats it; lines are left open. Nine decimals of a degree of latitude are about a tenth of a
// millimetre.
void coordinates(std::string& out, std::span<const XY> points, bool close) {
  out += "<coordinates>";
  auto it = std::back_inserter(out);
  for (XY p : points) fmt::format_to(it, "{:.9f},{:.9f} ", p.x, p.y);
  if (close && !points.empty()) fmt::format_to(it, "{:.9f},{:.9f}", points.front().x, points.front().y);
  out += "</coordinates>";
}

void styles(std::string& out) {
  for (std::size_t l = 0; l < layer_count; ++l) {
    const auto layer = static_cast<Layer>(l);
    const LayerStyle& s = style_of(layer);
    // Filled shapes get a thinner outline than lines and unfilled outlines.
    out += "<Style id=\"" + style_id(layer) + "\"><LineStyle><color>" + kml_colour(s.r, s.g, s.b, 1) +
           "</color><width>" + (s.closed && s.fill_alpha > 0 ? "1" : "2") + "</width></LineStyle>";
    if (s.closed)
      out += "<PolyStyle><color>" + kml_colour(s.r, s.g, s.b, s.fill_alpha) + "</color><fill>" +
             (s.fill_alpha > 0 ? "1" : "0") + "</fill><outline>1</outline></PolyStyle>";
    out += "</Style>";
  }
  out +=
      "<Style id=\"labels\"><IconStyle><scale>0.5</scale></IconStyle><LabelStyle><scale>0.9</scale>"
      "</LabelStyle></Style>";
}

void folder(std::string& out, const Drawing& d, Layer layer) {
  const Paths& paths = d[layer];
  if (paths.size() == 0) return;
  const LayerStyle& s = style_of(layer);
  const std::string style = "<styleUrl>#" + style_id(layer) + "</styleUrl>";
  // Plot outlines carry their names; the thousands of equipment shapes do not.
  static const std::vector<std::string> unnamed;
  // Names are matched to boundary paths by index; a missing or empty one leaves the placemark
  // unnamed.
  const auto& names = layer == Layer::boundaries ? d.boundary_names : unnamed;
  out += "<Folder><name>";
  escaped(out, s.title);
  out += "</name>";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out += "<Placemark>";
    if (i < names.size() && !names[i].empty()) {
      out += "<name>";
      escaped(out, names[i]);
      out += "</name>";
    }
    out += style;
    if (s.closed) {
      out += "<Polygon><outerBoundaryIs><LinearRing>";
      coordinates(out, paths.in_degrees(i), true);
      out += "</LinearRing></outerBoundaryIs></Polygon>";
    } else {
      out += "<LineString>";
      coordinates(out, paths.in_degrees(i), false);
      out += "</LineString>";
    }
    out += "</Placemark>\n";
  }
  out += "</Folder>\n";
}

}  // namespace

std::string kml_document(const Drawing& d, const RunInfo& run) {
  std::size_t points = 0;
  // Each path counts one extra point for the repeated end of a ring.
  for (const Paths& p : d.layers) points += p.degrees.size() + p.size();
  std::string out;
  // An estimate that avoids repeated growth of a large string; if it falls short the string still
  // grows.
  out.reserve(points * 40 + d.labels.size() * 160 + 4096);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
      "xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>";
  std::string title = run.project_name.empty() ? "Tessaray layout" : run.project_name;
  if (!run.run_name.empty()) title += " - " + run.run_name;
  escaped(out, title);
  out += "</name>\n";
  styles(out);
  out += '\n';
  for (std::size_t l = 0; l < layer_count; ++l) folder(out, d, static_cast<Layer>(l));
  if (!d.labels.empty()) {
    out += "<Folder><name>";
    escaped(out, labels_folder);
    out += "</name>";
    // The iterator refers to the string itself, so its output and the += calls can be mixed and
    // stay in order.
    auto it = std::back_inserter(out);
    for (const Label& l : d.labels) {
      out += "<Placemark><name>";
      escaped(out, l.text);
      out += "</name><styleUrl>#labels</styleUrl><Point>";
      fmt::format_to(it, "<coordinates>{:.9f},{:.9f}</coordinates>", l.degrees.x, l.degrees.y);
      out += "</Point></Placemark>\n";
    }
    out += "</Folder>\n";
  }
  out += "</Document></kml>\n";
  return out;
}

std::string write_kmz(const Drawing& d, const RunInfo& run) {
  auto bytes = kmz::write_zip({{"doc.kml", kml_document(d, run)}});
  // The size is passed explicitly because zipped data contains zero bytes.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessaray::cloud::exports
