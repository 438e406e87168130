/*
 * Stores projects as rows of one SQL table and turns them back into `ProjectRow` values. JSON
 * members travel as text: they are dumped on the way in and parsed on the way out, with invalid
 * UTF-8 replaced instead of throwing. Lookups of a single project share one query that demands the
 * id, the owner and an unset deletion time. The changing methods that return a project run that
 * query before and after their UPDATE inside one transaction, so the check, the write and the
 * returned row belong together.
 */
#include "cloud/projects/project_store.hpp"

#include "cloud/common/time.hpp"

namespace tessaray::cloud::projects {
namespace {

// The order is a contract with `read_row`, which reads by position; a new column has to be placed
// at the same index in both.
constexpr const char* columns =
    "id, user_id, name, kmz_blob_url, kmz_location, kmz_key, kmz_sha256, edits, boundary_geojson, parsed_kmz,"
    " created_at, updated_at, deleted_at";

// Missing text and malformed text both become JSON null, so one damaged value does not make the
// whole row unreadable.
nlohmann::json parse_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto v = nlohmann::json::parse(*text, nullptr, false);
  return v.is_discarded() ? nlohmann::json(nullptr) : v;
}

ProjectRow read_row(const store::Statement& q) {
  return {q.text(0),
          q.text(1),
          q.text(2),
          q.text(3),
          q.text(4),
          q.text(5),
          q.text(6),
          parse_or_null(q.text(7)),
          parse_or_null(q.optional_text(8)),
          parse_or_null(q.optional_text(9)),
          q.text(10),
          q.text(11),
          q.optional_text(12)};
}

// JSON null becomes SQL NULL, which `parse_or_null` turns back into JSON null.
std::optional<std::string> dump_or_null(const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A missing, foreign or deleted project gives the same empty result, so callers cannot tell these
// cases apart.
std::optional<ProjectRow> select_live(store::Connection& c, const std::string& user_id,
                                      const std::string& id) {
  auto q = c.prepare(std::string("SELECT ") + columns +
                     " FROM projects WHERE id = ? AND user_id = ? AND deleted_at IS NULL");
  q.bind_all(id, user_id);
  if (!q.step()) return std::nullopt;
  return read_row(q);
}

}  // namespace

// The index follows the query in `list`: owner first, then the deletion mark, then the time used
// for sorting.
std::vector<store::Migration> ProjectStore::migrations() {
  return {{"projects", 1,
           "CREATE TABLE projects ("
           " id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), name TEXT NOT NULL,"
           " kmz_blob_url TEXT NOT NULL, kmz_location TEXT NOT NULL, kmz_key TEXT NOT NULL,"
           " kmz_sha256 TEXT NOT NULL, edits TEXT NOT NULL, boundary_geojson TEXT, parsed_kmz TEXT,"
           " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, deleted_at TEXT);"
           "CREATE INDEX projects_by_user ON projects(user_id, deleted_at, updated_at);"}};
}

// Ids and timestamps are stored as the caller set them. The edits column is NOT NULL, so null
// edits are written as the text "null" instead of SQL NULL.
void ProjectStore::insert(const ProjectRow& r) {
  db_.with([&](store::Connection& c) {
    c.prepare(
         "INSERT INTO projects (id, user_id, name, kmz_blob_url, kmz_location, kmz_key, kmz_sha256, edits,"
         " boundary_geojson, parsed_kmz, created_at, updated_at, deleted_at)"
         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(r.id, r.user_id, r.name, r.kmz_blob_url, r.kmz_location, r.kmz_key, r.kmz_sha256,
                  r.edits.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  dump_or_null(r.boundary_geojson), dump_or_null(r.parsed_kmz), r.created_at, r.updated_at,
                  r.deleted_at)
        .run();
  });
}

std::optional<ProjectRow> ProjectStore::find(const std::string& user_id, const std::string& project_id) {
  return db_.with([&](store::Connection& c) { return select_live(c, user_id, project_id); });
}

std::vector<ProjectRow> ProjectStore::list(const std::string& user_id) {
  return db_.with([&](store::Connection& c) {
    // Creation time and then id break ties, which keeps the order stable when projects share an
    // update time.
    auto q = c.prepare(std::string("SELECT ") + columns +
                       " FROM projects WHERE user_id = ? AND deleted_at IS NULL"
                       " ORDER BY updated_at DESC, created_at DESC, id");
    q.bind(1, user_id);
    std::vector<ProjectRow> out;
    while (q.step()) out.push_back(read_row(q));
    return out;
  });
}

std::optional<ProjectRow> ProjectStore::update(const std::string& user_id, const std::string& project_id,
                                               const std::optional<std::string>& name,
                                               const std::optional<nlohmann::json>& edits) {
  return db_.transaction([&](store::Connection& c) -> std::optional<ProjectRow> {
    // The UPDATE below does not test deleted_at, so this check is what keeps a deleted project
    // from being changed.
    if (!select_live(c, user_id, project_id)) return std::nullopt;
    std::optional<std::string> edits_text;
    // An absent `edits` stays SQL NULL and COALESCE keeps the stored value; a present JSON null
    // becomes the text "null" and replaces it.
    if (edits) edits_text = edits->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    c.prepare(
         "UPDATE projects SET name = COALESCE(?, name), edits = COALESCE(?, edits), updated_at = ?"
         " WHERE id = ? AND user_id = ?")
        .bind_all(name, edits_text, common::iso_utc_now(), project_id, user_id)
        .run();
    return select_live(c, user_id, project_id);
  });
}

std::optional<ProjectRow> ProjectStore::set_parsed(const std::string& user_id, const std::string& project_id,
                                                   const nlohmann::json& parsed_kmz) {
  return db_.transaction([&](store::Connection& c) -> std::optional<ProjectRow> {
    if (!select_live(c, user_id, project_id)) return std::nullopt;
    c.prepare("UPDATE projects SET parsed_kmz = ?, updated_at = ? WHERE id = ? AND user_id = ?")
        .bind_all(parsed_kmz.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  common::iso_utc_now(), project_id, user_id)
        .run();
    // Read again so that the caller gets the new updated_at along with the stored site.
    return select_live(c, user_id, project_id);
  });
}

bool ProjectStore::soft_delete(const std::string& user_id, const std::string& project_id) {
  return db_.with([&](store::Connection& c) {
    const auto now = common::iso_utc_now();
    // The id is the primary key, so at most one row changes. A second delete matches nothing
    // because deleted_at is already set, and the answer is false.
    return c.prepare(
                "UPDATE projects SET deleted_at = ?, updated_at = ? WHERE id = ? AND user_id = ? AND "
                "deleted_at IS NULL")
               .bind_all(now, now, project_id, user_id)
               .run() == 1;
  });
}

}  // namespace tessaray::cloud::projects
