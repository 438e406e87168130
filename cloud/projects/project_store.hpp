#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::projects {

// One stored project. JSON members are kept as parsed values.
struct ProjectRow {
  std::string id;
  std::string user_id;
  std::string name;
  std::string kmz_blob_url;
  std::string kmz_location;
  std::string kmz_key;
  std::string kmz_sha256;
  nlohmann::json edits;
  nlohmann::json boundary_geojson;  // as given at creation, or null
  nlohmann::json parsed_kmz;        // null until parsed
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
};

// The projects table. Every read and write is scoped to one user: another user's project is
// indistinguishable from one that does not exist. Deleted projects are kept (soft delete) but
// are invisible to every method here.
class ProjectStore {
 public:
  explicit ProjectStore(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  void insert(const ProjectRow& row);
  std::optional<ProjectRow> find(const std::string& user_id, const std::string& project_id);
  std::vector<ProjectRow> list(const std::string& user_id);
  // Each returns the updated project, or nothing when it is not the user's live project.
  std::optional<ProjectRow> update(const std::string& user_id, const std::string& project_id,
                                   const std::optional<std::string>& name,
                                   const std::optional<nlohmann::json>& edits);
  std::optional<ProjectRow> set_parsed(const std::string& user_id, const std::string& project_id,
                                       const nlohmann::json& parsed_kmz);
  bool soft_delete(const std::string& user_id, const std::string& project_id);

 private:
  store::Database& db_;
};

}  // namespace tessaray::cloud::projects
