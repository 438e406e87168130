#include "cloud/kmz/kml_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <unordered_map>

#include "cloud/kmz/failure.hpp"

namespace tessaray::cloud::kmz {
namespace {

// Only the nearest folders take part in classifying a placemark; this also bounds the work on
// absurdly deep nesting.
constexpr std::size_t kFolderLabels = 64;

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c == 0xE0)
    n = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC)
    n = 3;
  else if (c == 0xED)
    n = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF)
    n = 3;
  else if (c == 0xF0)
    n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    n = 4;
  else if (c == 0xF4)
    n = 4, hi = 0x8F;
  if (n == 0 || s.size() < n || byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return n;
}

// A name as it will be shown and sent: trimmed, and valid UTF-8 (a file in another encoding that
// does not declare it gets U+FFFD for each byte that does not fit).
std::string clean(std::string_view s) {
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  auto b = std::find_if(s.begin(), s.end(), not_space);
  auto e = std::find_if(s.rbegin(), std::string_view::reverse_iterator(b), not_space).base();
  std::string_view rest(b, e);
  std::string out;
  out.reserve(rest.size());
  while (!rest.empty()) {
    const std::size_t n = utf8_sequence(rest);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      rest.remove_prefix(1);
    } else {
      out.append(rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// KML elements are recognised by their local name. A prefixed element counts only when its
// prefix is bound to a KML namespace (or not bound at all: such files exist and are harmless);
// this keeps, for example, <atom:name> out of a placemark's name.
class KmlNames {
 public:
  std::string_view of(pugi::xml_node n) {
    if (n.type() != pugi::node_element) return {};
    std::string_view full = n.name();
    const auto colon = full.find(':');
    if (colon == std::string_view::npos) return full;
    const std::string prefix(full.substr(0, colon));
    auto [it, fresh] = is_kml_.try_emplace(prefix, true);
    if (fresh) it->second = resolve(n, prefix);
    return it->second ? full.substr(colon + 1) : std::string_view{};
  }

 private:
  static bool resolve(pugi::xml_node n, const std::string& prefix) {
    const std::string attr = "xmlns:" + prefix;
    for (pugi::xml_node p = n; p; p = p.parent()) {
      if (pugi::xml_attribute a = p.attribute(attr.c_str())) {
        std::string_view uri = a.value();
        return uri.find("opengis.net/kml") != std::string_view::npos ||
               uri.find("earth.google.com/kml") != std::string_view::npos;
      }
    }
    return true;
  }
  std::unordered_map<std::string, bool> is_kml_;
};

struct Reader {
  KmlNames names;
  std::string bad_placemark;  // set when a coordinate list cannot be used

  pugi::xml_node child(pugi::xml_node n, std::string_view name) {
    for (pugi::xml_node c : n.children())
      if (names.of(c) == name) return c;
    return {};
  }

  geo::Ring ring_of(pugi::xml_node linear_ring_or_line, const std::string& placemark) {
    pugi::xml_node coords = child(linear_ring_or_line, "coordinates");
    if (!coords) return {};
    auto ring = parse_coordinates(coords.text().get());
    const bool in_range =
        ring && std::ranges::all_of(*ring, [](const geo::XY& p) {
          return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= 180.0 && std::abs(p.y) <= 90.0;
        });
    if (!in_range) {
      if (bad_placemark.empty()) bad_placemark = placemark.empty() ? "(unnamed)" : placemark;
      return {};
    }
    return std::move(*ring);
  }

  KmlPolygon polygon_of(pugi::xml_node poly, const std::string& placemark) {
    KmlPolygon out;
    for (pugi::xml_node part : poly.children()) {
      const std::string_view n = names.of(part);
      if (n == "outerBoundaryIs") {
        if (pugi::xml_node r = child(part, "LinearRing")) out.outer = ring_of(r, placemark);
      } else if (n == "innerBoundaryIs") {
        for (pugi::xml_node r : part.children())
          if (names.of(r) == "LinearRing") out.holes.push_back(ring_of(r, placemark));
      }
    }
    return out;
  }

  KmlPlacemark placemark_of(pugi::xml_node pm) {
    KmlPlacemark out;
    if (pugi::xml_node n = child(pm, "name")) out.name = clean(n.text().get());
    // Geometries in document order, MultiGeometry unrolled at any depth without recursion.
    std::vector<pugi::xml_node> work;
    auto push_children = [&](pugi::xml_node parent) {
      const std::size_t mark = work.size();
      for (pugi::xml_node c : parent.children()) work.push_back(c);
      std::reverse(work.begin() + static_cast<std::ptrdiff_t>(mark), work.end());
    };
    push_children(pm);
    while (!work.empty()) {
      pugi::xml_node g = work.back();
      work.pop_back();
      const std::string_view n = names.of(g);
      if (n == "Polygon") {
        out.polygons.push_back(polygon_of(g, out.name));
      } else if (n == "LineString" || n == "LinearRing") {
        out.lines.push_back(ring_of(g, out.name));
      } else if (n == "MultiGeometry") {
        push_children(g);
      }
    }
    return out;
  }
};

struct FolderLabel {
  std::string name;
  int parent = -1;
};

}  // namespace

std::optional<geo::Ring> parse_coordinates(std::string_view text) {
  geo::Ring out;
  const char* p = text.data();
  const char* end = p + text.size();
  auto skip_space = [&] {
    while (p < end && is_space(*p)) ++p;
  };
  auto number = [&](double& v) {
    if (p < end && *p == '+') ++p;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc()) return false;
    p = next;
    return true;
  };
  for (;;) {
    skip_space();
    if (p == end) break;
    geo::XY pt;
    if (!number(pt.x)) return std::nullopt;
    skip_space();
    if (p == end || *p != ',') return std::nullopt;
    ++p;
    skip_space();
    if (!number(pt.y)) return std::nullopt;
    const char* before_alt = p;
    skip_space();
    if (p < end && *p == ',') {
      ++p;
      skip_space();
      double altitude = 0;
      if (!number(altitude)) return std::nullopt;
    } else {
      p = before_alt;
    }
    if (p < end && !is_space(*p)) return std::nullopt;  // tuples are separated by white space
    out.push_back(pt);
  }
  return out;
}

std::expected<std::vector<KmlPlacemark>, Failure> read_placemarks(std::string& text,
                                                                  const KmlLimits& limits) {
  const auto elements = static_cast<std::size_t>(std::ranges::count(text, '<'));
  if (elements > limits.max_elements)
    return std::unexpected(invalid("too_many_elements", "The KML has more than " +
                                                            std::to_string(limits.max_elements) +
                                                            " elements, more than any site file needs."));
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed)
    return std::unexpected(invalid("malformed_xml", std::string("The KML is not well-formed XML: ") +
                                                        parsed.description() + " at byte " +
                                                        std::to_string(parsed.offset) + "."));
  // The parser never expands declared entities, but a document that declares any is refused
  // outright: site files have no use for them and they are the stuff of entity bombs.
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_doctype &&
        std::string_view(n.value()).find("<!ENTITY") != std::string_view::npos)
      return std::unexpected(
          invalid("entity_declarations", "The KML declares XML entities, which are not accepted."));

  Reader reader;
  const pugi::xml_node root = doc.document_element();
  if (reader.names.of(root) != "kml")
    return std::unexpected(
        invalid("not_kml", "The document is XML but not KML (its root element is not <kml>)."));

  std::vector<KmlPlacemark> out;
  std::vector<FolderLabel> folders;
  std::vector<pugi::xml_node> open_folders;  // the Folder elements we are inside
  int current = -1;

  // Enters one node; answers whether to walk into its children. Only the containers of
  // placemarks are walked (kml, Document, Folder); everything else is skipped whole.
  auto enter = [&](pugi::xml_node n) {
    const std::string_view name = reader.names.of(n);
    if (name == "Placemark") {
      KmlPlacemark pm = reader.placemark_of(n);
      for (int f = current; f >= 0 && pm.folders.size() < kFolderLabels; f = folders[f].parent)
        pm.folders.push_back(folders[f].name);
      out.push_back(std::move(pm));
      return false;
    }
    if (name == "Folder") {
      pugi::xml_node label = reader.child(n, "name");
      folders.push_back({label ? clean(label.text().get()) : std::string(), current});
      current = static_cast<int>(folders.size()) - 1;
      open_folders.push_back(n);
      return true;
    }
    return name == "Document" || name == "kml";
  };
  auto leave = [&](pugi::xml_node n) {
    if (!open_folders.empty() && open_folders.back() == n) {
      open_folders.pop_back();
      current = folders[current].parent;
    }
  };
  // Depth-first walk in document order through parent and sibling links (no recursion, so any
  // nesting depth is safe).
  pugi::xml_node n = root.first_child();
  while (n) {
    if (enter(n) && n.first_child()) {
      n = n.first_child();
      continue;
    }
    for (;;) {
      leave(n);
      if (pugi::xml_node next = n.next_sibling()) {
        n = next;
        break;
      }
      n = n.parent();
      if (n == root) {
        n = {};
        break;
      }
    }
  }
  if (!reader.bad_placemark.empty())
    return std::unexpected(invalid("bad_coordinates", "The placemark '" + reader.bad_placemark +
                                                          "' has coordinates that are not longitude,latitude "
                                                          "pairs in degrees."));
  return out;
}

}  // namespace tessaray::cloud::kmz
