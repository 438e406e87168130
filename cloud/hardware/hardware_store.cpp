/*
 * Keeps the records of uploaded and catalogue files in the hardware_files table. Each operation
 * runs inside db_.with, which hands it a connection, and the table from migrations() has to exist
 * first. Writes bind the fields in the order of `columns`, and reads select the same list and
 * rebuild the row by position in read_row. The record members travel as one JSON text, written by
 * dump and parsed again on reading. Who may see or delete a row is decided in the WHERE clauses,
 * so callers get rows that are already filtered, except from find.
 */
#include "cloud/hardware/hardware_store.hpp"

namespace tessaray::cloud::hardware {
namespace {

// The order is shared by both INSERTs, their bind_all calls and the indexes in read_row, where
// file_values is number 10. A new column has to be added to all of them, along with one more
// placeholder.
constexpr const char* columns =
    "id, kind, provenance, owner_user_id, original_file_name, display_name, file_size, file_sha256,"
    " parse_status, parse_error, file_values, object_location, object_key, created_at, updated_at";

// Any text other than "inverter" reads as a module.
Kind kind_of(const std::string& name) { return name == "inverter" ? Kind::inverter : Kind::module; }

// The statement must stand on a row, so step() has to have returned true. Columns count from 0
// here, while bind counts from 1.
HardwareRow read_row(const store::Statement& q) {
  // With false as the last argument, parse returns a discarded value on bad text instead of
  // throwing. Such a row gets an empty object, so it cannot stop a whole list from loading.
  auto values = nlohmann::json::parse(q.text(10), nullptr, false);
  if (values.is_discarded() || !values.is_object()) values = nlohmann::json::object();
  return {q.text(0),          kind_of(q.text(1)), q.text(2),  q.optional_text(3), q.text(4),
          q.optional_text(5), q.integer(6),       q.text(7),  q.text(8),          q.optional_text(9),
          std::move(values),  q.text(11),         q.text(12), q.text(13),         q.text(14)};
}

// Invalid UTF-8 is replaced with U+FFFD; the default handler would throw and the row could not be
// written.
std::string dump(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// These words are stored in the kind column and compared in queries, so changing one would orphan
// the existing rows.
std::string_view kind_name(Kind kind) { return kind == Kind::inverter ? "inverter" : "module"; }

// The index starts with the two columns that list() compares and ends with the one it sorts by.
std::vector<store::Migration> HardwareStore::migrations() {
  return {
      {"hardware", 1,
       "CREATE TABLE hardware_files ("
       " id TEXT PRIMARY KEY, kind TEXT NOT NULL, provenance TEXT NOT NULL,"
       " owner_user_id TEXT REFERENCES users(id), original_file_name TEXT NOT NULL, display_name TEXT,"
       " file_size BIGINT NOT NULL, file_sha256 TEXT NOT NULL, parse_status TEXT NOT NULL, parse_error TEXT,"
       " file_values TEXT NOT NULL, object_location TEXT NOT NULL, object_key TEXT NOT NULL,"
       " created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
       "CREATE INDEX hardware_files_by_owner ON hardware_files(kind, owner_user_id, created_at);"}};
}

// An id that is already taken breaks the primary key, so this never overwrites a row.
void HardwareStore::insert(const HardwareRow& r) {
  db_.with([&](store::Connection& c) {
    c.prepare(std::string("INSERT INTO hardware_files (") + columns +
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(r.id, std::string(kind_name(r.kind)), r.provenance, r.owner_user_id, r.original_file_name,
                  r.display_name, r.file_size, r.file_sha256, r.parse_status, r.parse_error, dump(r.values),
                  r.object_location, r.object_key, r.created_at, r.updated_at)
        .run();
  });
}

// On a known id the SET list takes every column from the new row except id and created_at;
// r.created_at counts only the first time. Provenance and owner are written as given, so the
// caller must set them for a catalogue file.
void HardwareStore::put_catalogue(const HardwareRow& r) {
  db_.with([&](store::Connection& c) {
    c.prepare(std::string("INSERT INTO hardware_files (") + columns +
              ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
              " ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, provenance = excluded.provenance,"
              " owner_user_id = excluded.owner_user_id, original_file_name = excluded.original_file_name,"
              " display_name = excluded.display_name, file_size = excluded.file_size,"
              " file_sha256 = excluded.file_sha256, parse_status = excluded.parse_status,"
              " parse_error = excluded.parse_error, file_values = excluded.file_values,"
              " object_location = excluded.object_location, object_key = excluded.object_key,"
              " updated_at = excluded.updated_at")
        .bind_all(r.id, std::string(kind_name(r.kind)), r.provenance, r.owner_user_id, r.original_file_name,
                  r.display_name, r.file_size, r.file_sha256, r.parse_status, r.parse_error, dump(r.values),
                  r.object_location, r.object_key, r.created_at, r.updated_at)
        .run();
  });
}

// Checks neither owner nor kind; find_visible is the lookup on behalf of a user.
std::optional<HardwareRow> HardwareStore::find(const std::string& id) {
  return db_.with([&](store::Connection& c) -> std::optional<HardwareRow> {
    auto q = c.prepare(std::string("SELECT ") + columns + " FROM hardware_files WHERE id = ?");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    return read_row(q);
  });
}

std::vector<HardwareRow> HardwareStore::list(Kind kind, const std::string& user_id) {
  return db_.with([&](store::Connection& c) {
    // The id settles the order of rows with the same created_at, which keeps the listing stable.
    auto q = c.prepare(std::string("SELECT ") + columns +
                       " FROM hardware_files WHERE kind = ? AND (owner_user_id = ? OR provenance = 'SYSTEM')"
                       " ORDER BY created_at DESC, id DESC");
    q.bind_all(std::string(kind_name(kind)), user_id);
    std::vector<HardwareRow> out;
    while (q.step()) out.push_back(read_row(q));
    return out;
  });
}

// The kind is part of the match, so the id of an inverter asked for as a module finds nothing.
std::optional<HardwareRow> HardwareStore::find_visible(Kind kind, const std::string& user_id,
                                                       const std::string& id) {
  return db_.with([&](store::Connection& c) -> std::optional<HardwareRow> {
    auto q = c.prepare(
        std::string("SELECT ") + columns +
        " FROM hardware_files WHERE id = ? AND kind = ? AND (owner_user_id = ? OR provenance = 'SYSTEM')");
    q.bind_all(id, std::string(kind_name(kind)), user_id);
    if (!q.step()) return std::nullopt;
    return read_row(q);
  });
}

bool HardwareStore::remove_owned(Kind kind, const std::string& user_id, const std::string& id) {
  return db_.with([&](store::Connection& c) {
    // Check and removal are one statement, with no gap between them. A catalogue file, another
    // user's file, the wrong kind and an unknown id all delete zero rows and give false alike.
    return c.prepare(
                "DELETE FROM hardware_files WHERE id = ? AND kind = ? AND owner_user_id = ? AND provenance = "
                "'USER'")
               .bind_all(id, std::string(kind_name(kind)), user_id)
               .run() > 0;
  });
}

}  // namespace tessaray::cloud::hardware
