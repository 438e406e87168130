/*
 * Turns untyped JSON bodies into typed requests for the upload, create and patch operations. Each
 * check walks its members, copies the good values and collects an issue for each bad one, then
 * throws once at the end if there are issues. A caller therefore gets a request back only when the
 * whole body passed, and a client sees its mistakes together. The order of the checks matters,
 * since the first issue supplies the error message.
 */
#include "cloud/projects/requests.hpp"

#include <cmath>

#include "cloud/common/text.hpp"
#include "cloud/server/request_issues.hpp"

namespace tessaray::cloud::projects {
namespace {

constexpr const char* sha_message = "sha256 must be 64 lowercase hex chars";

// Exactly two numbers are required, so a point with an altitude, such as [10, 50, 120], is
// refused.
bool is_point(const nlohmann::json& p) {
  return p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number() &&
         std::isfinite(p[0].get<double>()) && std::isfinite(p[1].get<double>());
}

bool is_rings(const nlohmann::json& rings) {
  if (!rings.is_array()) return false;
  for (const auto& ring : rings) {
    if (!ring.is_array()) return false;
    for (const auto& p : ring)
      if (!is_point(p)) return false;
  }
  return true;
}

}  // namespace

bool is_boundary_geometry(const nlohmann::json& v) {
  if (!v.is_object() || !v.contains("type") || !v.contains("coordinates")) return false;
  if (v["type"] == "Polygon") return is_rings(v["coordinates"]);
  if (v["type"] == "MultiPolygon") {
    if (!v["coordinates"].is_array()) return false;
    for (const auto& polygon : v["coordinates"])
      if (!is_rings(polygon)) return false;
    return true;
  }
  return false;
}

UploadUrlRequest check_upload_url_request(const nlohmann::json& body) {
  server::RequestIssues issues;
  UploadUrlRequest r;
  if (body.contains("kmzSha256") && body["kmzSha256"].is_string() &&
      common::is_sha256_hex(body["kmzSha256"].get_ref<const std::string&>()))
    r.kmz_sha256 = body["kmzSha256"];
  else
    issues.add("kmzSha256", sha_message);

  const auto* size = body.contains("kmzSize") ? &body["kmzSize"] : nullptr;
  // Non-negative integers from JSON text are held as unsigned, so each kind is compared in its own
  // type. A value above the signed 64-bit range would turn negative if read as signed first;
  // compared as unsigned it is reported as too large. 52428800 itself passes, and 0 or -1 falls
  // through to the minimum check.
  if (!size || !(size->is_number_integer() || size->is_number_unsigned())) {
    issues.add("kmzSize", "kmzSize must be an integer number of bytes");
  } else if (size->is_number_unsigned()
                 ? size->get<std::uint64_t>() > static_cast<std::uint64_t>(max_kmz_size)
                 : size->get<std::int64_t>() > max_kmz_size) {
    issues.add("kmzSize", "kmzSize cannot exceed 50 MB");
  } else if (size->get<std::int64_t>() < 1) {
    issues.add("kmzSize", "kmzSize must be at least 1 byte");
  } else {
    r.kmz_size = size->get<std::int64_t>();
  }
  issues.throw_if_any();
  return r;
}

CreateProjectRequest check_create_request(const nlohmann::json& body) {
  server::RequestIssues issues;
  CreateProjectRequest r;
  if (body.contains("name") && server::is_display_name(body["name"]))
    r.name = body["name"];
  else
    issues.add("name", "name must be 1 to 200 characters");
  if (body.contains("kmzBlobUrl") && body["kmzBlobUrl"].is_string() &&
      !body["kmzBlobUrl"].get_ref<const std::string&>().empty())
    r.kmz_blob_url = body["kmzBlobUrl"];
  else
    issues.add("kmzBlobUrl", "kmzBlobUrl is required");
  if (body.contains("kmzSha256") && body["kmzSha256"].is_string() &&
      common::is_sha256_hex(body["kmzSha256"].get_ref<const std::string&>()))
    r.kmz_sha256 = body["kmzSha256"];
  else
    issues.add("kmzSha256", sha_message);
  r.edits = body.contains("edits") ? body["edits"] : nlohmann::json::object();
  // Leaving the member out is allowed, but an explicit null is not a geometry and is reported.
  if (body.contains("boundaryGeojson")) {
    if (is_boundary_geometry(body["boundaryGeojson"]))
      r.boundary_geojson = body["boundaryGeojson"];
    else
      issues.add("boundaryGeojson", "boundaryGeojson must be a GeoJSON Polygon or MultiPolygon");
  }
  issues.throw_if_any();
  return r;
}

PatchProjectRequest check_patch_request(const nlohmann::json& body) {
  server::RequestIssues issues;
  PatchProjectRequest r;
  // Unlike the other two checks, a patch refuses members it does not know. {"title": "x"} yields
  // two issues, this one first and then the missing name or edits.
  for (const auto& [key, value] : body.items())
    if (key != "name" && key != "edits") issues.add(key, "Unrecognized key: " + key);
  if (body.contains("name")) {
    if (server::is_display_name(body["name"]))
      r.name = body["name"].get<std::string>();
    else
      issues.add("name", "name must be 1 to 200 characters");
  }
  if (body.contains("edits")) r.edits = body["edits"];
  // The path is empty because the problem concerns the body as a whole.
  if (!body.contains("name") && !body.contains("edits"))
    issues.add("", "At least one of `name` or `edits` is required");
  issues.throw_if_any();
  return r;
}

}  // namespace tessaray::cloud::projects
