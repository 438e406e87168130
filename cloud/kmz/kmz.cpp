#include "cloud/kmz/kmz.hpp"

#include <algorithm>

#include "cloud/kmz/archive.hpp"
#include "cloud/kmz/failure.hpp"
#include "cloud/kmz/findings.hpp"
#include "cloud/kmz/kml_reader.hpp"
#include "cloud/kmz/site.hpp"

namespace tessaray::cloud::kmz {
namespace {

bool owned_by(const std::vector<std::size_t>& owners, std::size_t b) {
  return std::ranges::find(owners, b) != owners.end();
}

ParsedKmz to_parsed(const Site& site) {
  ParsedKmz out;
  const geo::Geos& g = *site.geos;
  std::vector<geo::Geom> plots;
  for (std::size_t b = 0; b < site.boundaries.size(); ++b) {
    const Shape& s = site.boundaries[b];
    ParsedBoundary pb;
    pb.name = s.name;
    pb.coords = s.lonlat;
    for (const Shape& o : site.obstacles)
      if (owned_by(o.owners, b)) pb.obstacles.push_back(o.lonlat);
    for (const Shape& w : site.waters)
      if (owned_by(w.owners, b)) pb.water_obstacles.push_back(w.lonlat);
    for (const Line& l : site.lines)
      if (owned_by(l.owners, b)) pb.line_obstructions.push_back(l.lonlat);
    out.boundaries.push_back(std::move(pb));
    plots.push_back(g.clone(s.usable.get()));
  }
  // The area-weighted centre of all plots, found in metres and taken back to degrees.
  if (!plots.empty() && site.utm) {
    const geo::XY c = g.centroid(g.collection(std::move(plots)).get());
    const geo::XY deg = site.utm->inverse(c.x, c.y);
    out.centroid_lon = deg.x;
    out.centroid_lat = deg.y;
  }
  return out;
}

Failure validation_failure(nlohmann::json failures) {
  std::string codes;
  for (const auto& f : failures) codes += (codes.empty() ? "" : ", ") + f["code"].get<std::string>();
  return Failure{kValidationFailed,
                 "The site file breaks " + std::to_string(failures.size()) +
                     (failures.size() == 1 ? " rule: " : " rules: ") + codes + ".",
                 nlohmann::json{{"failures", std::move(failures)}}};
}

}  // namespace

std::expected<ParsedKmz, Failure> read_site(std::span<const std::byte> bytes) {
  auto kml = extract_kml(bytes);
  if (!kml) return std::unexpected(std::move(kml.error()));
  auto placemarks = read_placemarks(*kml);
  if (!placemarks) return std::unexpected(std::move(placemarks.error()));
  try {
    Site site = build_site(*placemarks);
    nlohmann::json failures = findings(site);
    if (!failures.empty()) return std::unexpected(validation_failure(std::move(failures)));
    return to_parsed(site);
  } catch (const geo::GeosError& e) {
    // The geometry library gave up on this input. That is no rule the user broke: the file could
    // not be read as a site.
    return std::unexpected(invalid("unreadable_geometry",
                                   std::string("The geometry of the site could not be read: ") + e.what()));
  }
}

std::expected<nlohmann::json, Failure> parse_and_validate(std::span<const std::byte> bytes) {
  auto site = read_site(bytes);
  if (!site) return std::unexpected(std::move(site.error()));
  return to_json(*site);
}

}  // namespace tessaray::cloud::kmz
