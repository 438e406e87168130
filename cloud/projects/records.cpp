/*
 * Builds the JSON that API replies carry from a stored project row. The detail record extends the
 * plain record, while the summary is assembled on its own, without edits or the parse result
 * itself. Its outline and counts are derived from the parse result. No state is kept between
 * calls.
 */
#include "cloud/projects/records.hpp"

namespace tessaray::cloud::projects {
namespace {

// Repeats the first point at the end of an open ring: A, B, C becomes A, B, C, A. An empty ring, a
// single point or a value that is not an array comes back unchanged.
nlohmann::json closed(nlohmann::json ring) {
  if (ring.is_array() && ring.size() >= 1 && ring.front() != ring.back()) ring.push_back(ring.front());
  return ring;
}

// Sums the sizes of one list member over all boundaries; null when nothing is parsed.
nlohmann::json count_of(const nlohmann::json& parsed, const char* member) {
  if (!parsed.is_object() || !parsed.contains("boundaries") || !parsed["boundaries"].is_array())
    return nullptr;
  // From here the answer is a number, so 0 means none found and null means not parsed. Lists of 2
  // and 3 entries give 5; a boundary lacking the list adds nothing.
  std::size_t n = 0;
  for (const auto& b : parsed["boundaries"])
    if (b.is_object() && b.contains(member) && b[member].is_array()) n += b[member].size();
  return n;
}

}  // namespace

nlohmann::json boundary_geometry(const nlohmann::json& parsed) {
  if (!parsed.is_object() || !parsed.contains("boundaries") || !parsed["boundaries"].is_array())
    return nullptr;
  nlohmann::json polygons = nlohmann::json::array();
  for (const auto& b : parsed["boundaries"])
    if (b.is_object() && b.contains("coords") && b["coords"].is_array() && !b["coords"].empty())
      polygons.push_back(nlohmann::json::array({closed(b["coords"])}));
  if (polygons.empty()) return nullptr;
  if (polygons.size() == 1) return {{"type", "Polygon"}, {"coordinates", polygons[0]}};
  return {{"type", "MultiPolygon"}, {"coordinates", polygons}};
}

nlohmann::json project_record(const ProjectRow& r) {
  return {{"id", r.id},
          {"userId", r.user_id},
          {"name", r.name},
          {"kmzBlobUrl", r.kmz_blob_url},
          {"kmzSha256", r.kmz_sha256},
          {"edits", r.edits},
          {"createdAt", r.created_at},
          {"updatedAt", r.updated_at},
          {"deletedAt", r.deleted_at ? nlohmann::json(*r.deleted_at) : nlohmann::json(nullptr)},
          {"parsedKmz", r.parsed_kmz},
          {"weatherCsv", nullptr}};
}

nlohmann::json project_detail(const ProjectRow& r, const std::optional<std::string>& kmz_download_url,
                              nlohmann::json runs) {
  auto out = project_record(r);
  out["kmzDownloadUrl"] = kmz_download_url ? nlohmann::json(*kmz_download_url) : nlohmann::json(nullptr);
  out["runs"] = runs.is_array() ? std::move(runs) : nlohmann::json::array();
  return out;
}

nlohmann::json project_summary(const ProjectRow& r, const RunDigest& runs) {
  auto opt = [](const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  };
  // The geometry given at creation is used only until a parse result exists. After that the
  // outline comes from the parse alone, even when that yields null.
  const auto geometry = r.parsed_kmz.is_null() ? r.boundary_geojson : boundary_geometry(r.parsed_kmz);
  // Counts every entry, including those without coords that boundary_geometry skips, so it can
  // exceed the number of polygons.
  nlohmann::json boundaries = nullptr;
  if (r.parsed_kmz.is_object() && r.parsed_kmz.contains("boundaries") &&
      r.parsed_kmz["boundaries"].is_array())
    boundaries = r.parsed_kmz["boundaries"].size();
  return {{"id", r.id},
          {"name", r.name},
          {"kmzBlobUrl", r.kmz_blob_url},
          {"kmzSha256", r.kmz_sha256},
          {"createdAt", r.created_at},
          {"updatedAt", r.updated_at},
          {"runsCount", runs.count},
          {"lastRunAt", opt(runs.last_run_at)},
          {"mostRecentRunThumbnailBlobUrl", opt(runs.most_recent_thumbnail_url)},
          {"boundaryGeojson", geometry},
          {"boundariesCount", boundaries},
          {"obstaclesCount", count_of(r.parsed_kmz, "obstacles")},
          {"watersCount", count_of(r.parsed_kmz, "water_obstacles")},
          {"lineObstructionsCount", count_of(r.parsed_kmz, "line_obstructions")}};
}

}  // namespace tessaray::cloud::projects
