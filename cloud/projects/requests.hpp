#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaray::cloud::projects {

// Request bodies, checked. Each check throws server::ApiError "VALIDATION_ERROR" whose message
// is the first problem found and whose details list every problem as {path, message}.

inline constexpr std::int64_t max_kmz_size = 52'428'800;  // 50 MB

struct UploadUrlRequest {
  std::string kmz_sha256;
  std::int64_t kmz_size = 0;
};
UploadUrlRequest check_upload_url_request(const nlohmann::json& body);

struct CreateProjectRequest {
  std::string name;
  std::string kmz_blob_url;
  std::string kmz_sha256;
  nlohmann::json edits;             // {} when absent
  nlohmann::json boundary_geojson;  // null when absent
};
CreateProjectRequest check_create_request(const nlohmann::json& body);

struct PatchProjectRequest {
  std::optional<std::string> name;
  std::optional<nlohmann::json> edits;
};
PatchProjectRequest check_patch_request(const nlohmann::json& body);

// A GeoJSON Polygon or MultiPolygon of [longitude, latitude] points.
bool is_boundary_geometry(const nlohmann::json& value);

}  // namespace tessaray::cloud::projects
