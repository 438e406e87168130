#pragma once
#include <nlohmann/json.hpp>

#include "cloud/projects/project_runs.hpp"
#include "cloud/projects/project_store.hpp"

namespace tessaray::cloud::projects {

// The wire records of a project (camelCase members).
nlohmann::json project_record(const ProjectRow& row);
// `Project` plus `kmzDownloadUrl` and `runs`.
nlohmann::json project_detail(const ProjectRow& row, const std::optional<std::string>& kmz_download_url,
                              nlohmann::json runs);
nlohmann::json project_summary(const ProjectRow& row, const RunDigest& runs);

// The plot outlines of a parsed site as one GeoJSON geometry: a Polygon for one boundary, a
// MultiPolygon for several, null for none. Rings are closed.
nlohmann::json boundary_geometry(const nlohmann::json& parsed_kmz);

}  // namespace tessaray::cloud::projects
