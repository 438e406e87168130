// The wire form of the parsed site (snake_case members, points as [lon, lat]) and back.
#include <string>

#include "cloud/kmz/kmz.hpp"

namespace tessaray::cloud::kmz {
namespace {

using nlohmann::json;

// Starting from json::array() makes an empty ring come out as [], not null, which Reader::ring
// would refuse.
json points(const geo::Ring& ring) {
  json out = json::array();
  for (const geo::XY& p : ring) out.push_back({p.x, p.y});
  return out;
}

json lists(const std::vector<geo::Ring>& rings) {
  json out = json::array();
  for (const geo::Ring& r : rings) out.push_back(points(r));
  return out;
}

// Checks JSON while reading it and keeps the path of the first fault, such as
// "boundaries[0].coords[2]: expected [lon, lat]". ring and rings stop at the first bad value, and
// what they have put in out by then is partial, so the caller must drop it.
struct Reader {
  std::string error;

  bool fail(const std::string& where, const char* what) {
    // Only the first message is kept; the constant false lets a caller report and give up in one
    // return statement.
    if (error.empty()) error = where + ": " + what;
    return false;
  }

  bool ring(const json& j, const std::string& where, geo::Ring& out) {
    if (!j.is_array()) return fail(where, "expected an array of [lon, lat] points");
    for (std::size_t i = 0; i < j.size(); ++i) {
      const json& p = j[i];
      // Exactly two numbers are accepted, so a point with an altitude as third value is refused.
      // An empty array passes as an empty ring.
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        return fail(where + "[" + std::to_string(i) + "]", "expected [lon, lat]");
      out.push_back({p[0].get<double>(), p[1].get<double>()});
    }
    return true;
  }

  bool rings(const json& parent, const char* member, const std::string& where, std::vector<geo::Ring>& out) {
    const std::string at = where + "." + member;
    // contains comes first because operator[] on a const json needs the key to exist. A missing
    // member is an error, whereas an empty array gives no rings.
    if (!parent.contains(member) || !parent[member].is_array()) return fail(at, "expected an array");
    const json& j = parent[member];
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
      if (!ring(j[i], at + "[" + std::to_string(i) + "]", out[i])) return false;
    return true;
  }
};

}  // namespace

json to_json(const ParsedKmz& site) {
  json boundaries = json::array();
  for (const ParsedBoundary& b : site.boundaries) {
    boundaries.push_back({{"name", b.name},
                          {"coords", points(b.coords)},
                          {"obstacles", lists(b.obstacles)},
                          {"water_obstacles", lists(b.water_obstacles)},
                          {"line_obstructions", lists(b.line_obstructions)}});
  }
  return {{"boundaries", std::move(boundaries)},
          {"centroid_lat", site.centroid_lat},
          {"centroid_lon", site.centroid_lon}};
}

// Each type is tested before its get, so a malformed record comes back as an error text rather
// than a json exception. Members it doesn't know are ignored.
std::expected<ParsedKmz, std::string> from_json(const json& record) {
  Reader r;
  ParsedKmz out;
  if (!record.is_object()) return std::unexpected("parsed site: expected an object");
  for (const char* m : {"centroid_lat", "centroid_lon"})
    if (!record.contains(m) || !record[m].is_number())
      return std::unexpected(std::string(m) + ": expected a number");
  out.centroid_lat = record["centroid_lat"].get<double>();
  out.centroid_lon = record["centroid_lon"].get<double>();
  if (!record.contains("boundaries") || !record["boundaries"].is_array())
    return std::unexpected("boundaries: expected an array");
  const json& list = record["boundaries"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = "boundaries[" + std::to_string(i) + "]";
    const json& b = list[i];
    if (!b.is_object()) return std::unexpected(at + ": expected an object");
    ParsedBoundary pb;
    if (!b.contains("name") || !b["name"].is_string()) return std::unexpected(at + ".name: expected a text");
    pb.name = b["name"].get<std::string>();
    // A missing coords goes through fail so that r.error is set in both cases; the || chain then
    // stops at the first member that fails, and its message is the one returned.
    const bool ok = b.contains("coords") ? r.ring(b["coords"], at + ".coords", pb.coords)
                                         : r.fail(at + ".coords", "expected an array of [lon, lat] points");
    if (!ok || !r.rings(b, "obstacles", at, pb.obstacles) ||
        !r.rings(b, "water_obstacles", at, pb.water_obstacles) ||
        !r.rings(b, "line_obstructions", at, pb.line_obstructions))
      return std::unexpected(r.error);
    out.boundaries.push_back(std::move(pb));
  }
  return out;
}

}  // namespace tessaray::cloud::kmz
