/*
 * Keeps the current weather file of each project in one row of project_weather, and the record
 * that a keyed upload stored in weather_uploads. put() writes both tables in one transaction, so
 * an idempotency key is never kept without the file change it stands for. find() and replay() only
 * read, one table each. put() and remove() read the row before they change it and hand back the
 * file that was there.
 */
#include "cloud/weather/weather_store.hpp"

#include "cloud/common/time.hpp"

namespace tessaray::cloud::weather {
namespace {

// Columns are read by position, so the order in the SELECT must match the order of the WeatherFile
// fields. The parse is told not to throw: stored text that is not JSON comes back discarded and is
// answered like a missing row.
std::optional<projects::WeatherFile> select(store::Connection& c, const std::string& project_id) {
  auto q = c.prepare("SELECT record, location, object_key FROM project_weather WHERE project_id = ?");
  q.bind_all(project_id);
  if (!q.step()) return std::nullopt;
  auto record = nlohmann::json::parse(q.text(0), nullptr, false);
  if (record.is_discarded()) return std::nullopt;
  return projects::WeatherFile{std::move(record), q.text(1), q.text(2)};
}

}  // namespace

// The primary key of weather_uploads is the pair of project and key, so the same key used in two
// projects means two separate uploads. The ON CONFLICT clause in put() relies on that pair.
std::vector<store::Migration> WeatherStore::migrations() {
  return {{"weather", 1,
           "CREATE TABLE project_weather ("
           " project_id TEXT PRIMARY KEY REFERENCES projects(id), record TEXT NOT NULL,"
           " location TEXT NOT NULL, object_key TEXT NOT NULL, updated_at TEXT NOT NULL);"
           "CREATE TABLE weather_uploads ("
           " project_id TEXT NOT NULL REFERENCES projects(id), idempotency_key TEXT NOT NULL,"
           " record TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (project_id, idempotency_key));"}};
}

std::optional<projects::WeatherFile> WeatherStore::find(const std::string& project_id) {
  return db_.with([&](store::Connection& c) { return select(c, project_id); });
}

WeatherStore::Put WeatherStore::put(const std::string& project_id, const projects::WeatherFile& file,
                                    const std::optional<std::string>& idempotency_key) {
  // Invalid UTF-8 in the record is written as the replacement character; with the default handler
  // dump() would throw here.
  const auto record = file.record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto now = common::iso_utc_now();
  return db_.transaction([&](store::Connection& c) -> Put {
    // The key is claimed first: of two uploads with one key, the second finds the first one's
    // row here (after a retry, when both ran at once) and answers what it answered.
    if (idempotency_key && c.prepare("INSERT INTO weather_uploads (project_id, idempotency_key, record, "
                                     "created_at) VALUES (?, ?, ?, ?)"
                                     " ON CONFLICT DO NOTHING")
                                   .bind_all(project_id, *idempotency_key, record, now)
                                   .run() == 0) {
      auto q = c.prepare("SELECT record FROM weather_uploads WHERE project_id = ? AND idempotency_key = ?");
      q.bind_all(project_id, *idempotency_key);
      // The insert has just met this row and the read is in the same transaction, so finding
      // nothing is an error rather than a first upload.
      if (!q.step()) throw store::DatabaseError("weather upload key vanished while it was read");
      return {std::nullopt, nlohmann::json::parse(q.text(0), nullptr, false)};
    }
    // Must come before the upsert, which overwrites the row and with it the only copy of the old
    // values.
    auto old = select(c, project_id);
    c.prepare(
         "INSERT INTO project_weather (project_id, record, location, object_key, updated_at) VALUES (?, ?, "
         "?, ?, ?)"
         " ON CONFLICT (project_id) DO UPDATE SET record = excluded.record, location = excluded.location,"
         " object_key = excluded.object_key, updated_at = excluded.updated_at")
        .bind_all(project_id, record, file.location, file.key, now)
        .run();
    return {std::move(old), std::nullopt};
  });
}

std::optional<projects::WeatherFile> WeatherStore::remove(const std::string& project_id) {
  return db_.transaction([&](store::Connection& c) {
    auto old = select(c, project_id);
    // Without a row there is nothing to delete, and the empty `old` tells the caller so.
    if (old) c.prepare("DELETE FROM project_weather WHERE project_id = ?").bind_all(project_id).run();
    return old;
  });
}

// Looks a key up without claiming it. An empty answer means there is no readable earlier answer
// under this key; put() still decides which of two simultaneous uploads wins.
std::optional<nlohmann::json> WeatherStore::replay(const std::string& project_id, const std::string& key) {
  return db_.with([&](store::Connection& c) -> std::optional<nlohmann::json> {
    auto q = c.prepare("SELECT record FROM weather_uploads WHERE project_id = ? AND idempotency_key = ?");
    q.bind_all(project_id, key);
    if (!q.step()) return std::nullopt;
    auto v = nlohmann::json::parse(q.text(0), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
  });
}

}  // namespace tessaray::cloud::weather
