/*
 * Keeps each object's bytes in a file with a random name under the root folder and its description
 * in a row of the blobs table. The row decides whether an object exists, so reads and removals
 * look there first and only then turn to the file. A write goes the other way: the body is
 * collected in "incoming", checked, moved to "objects", and only then recorded. References and
 * signed addresses are computed from the location's base address and the signing key, without
 * touching disk or database.
 */
#include <algorithm>
#include <fstream>

#include "cloud/blob/object_store.hpp"
#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::blob {
namespace fs = std::filesystem;

// The database is held by reference and has to outlive the store. Both folders sit under one root
// so that put can finish a file with a rename instead of a copy. Folders that already exist are
// accepted; any other failure to create them throws.
FolderObjectStore::FolderObjectStore(store::Database& db, fs::path root, crypto::Bytes signing_key,
                                     Bases bases)
    : db_(db), root_(std::move(root)), signer_(std::move(signing_key)), bases_(std::move(bases)) {
  fs::create_directories(root_ / "objects");
  fs::create_directories(root_ / "incoming");
}

// The primary key does more than speed up lookups: the ON CONFLICT clauses in put name exactly
// these two columns. file_id is the file's name under "objects".
std::vector<store::Migration> FolderObjectStore::migrations() {
  return {
      {"blob", 1,
       "CREATE TABLE blobs ("
       " location TEXT NOT NULL, object_key TEXT NOT NULL, file_id TEXT NOT NULL,"
       " size BIGINT NOT NULL, sha256 TEXT NOT NULL, content_type TEXT NOT NULL, created_at TEXT NOT NULL,"
       " PRIMARY KEY (location, object_key))"}};
}

// Every location other than support-local gets the projects base, including an unknown name.
std::string FolderObjectStore::base_of(std::string_view location) const {
  return location == support_location ? bases_.support : bases_.projects;
}

std::string FolderObjectStore::reference(std::string_view location, std::string_view key) const {
  return base_of(location) + "/" + std::string(key);
}

// The prefix ends in "/", so a base "B" matches "B/a/1.png" (key "a/1.png") but not "B2/a/1.png".
// A signed address is refused, because the "?" of its query is not allowed in a key.
std::optional<std::pair<std::string, std::string>> FolderObjectStore::parse_reference(
    std::string_view reference) const {
  for (auto loc : {projects_location, support_location}) {
    const auto prefix = base_of(loc) + "/";
    if (reference.starts_with(prefix)) {
      auto key = std::string(reference.substr(prefix.size()));
      if (!is_valid_key(key)) return std::nullopt;
      return std::pair{std::string(loc), key};
    }
  }
  return std::nullopt;
}

SignedAddress FolderObjectStore::sign_upload(std::string_view location, std::string_view key,
                                             std::string_view content_type, std::int64_t length,
                                             std::optional<std::string> sha256,
                                             std::chrono::seconds lifetime) const {
  // The expiry is in Unix seconds: at 1000 with a lifetime of 900 the grant ends at 1900. The same
  // value is signed and returned as text, so the two cannot differ.
  Grant g{"PUT",
          std::string(location),
          std::string(key),
          common::unix_now() + lifetime.count(),
          std::string(content_type),
          length,
          std::move(sha256)};
  return {reference(location, key) + "?" + signer_.query(g), common::iso_utc_from_unix(g.expires)};
}

SignedAddress FolderObjectStore::sign_download(std::string_view location, std::string_view key,
                                               std::chrono::seconds lifetime) const {
  // Type, length and digest stay empty, as the GET route checks none of them.
  Grant g{"GET", std::string(location), std::string(key), common::unix_now() + lifetime.count(), "", {}, {}};
  return {reference(location, key) + "?" + signer_.query(g), common::iso_utc_from_unix(g.expires)};
}

namespace {
// Takes an open connection so that put and remove can call it inside their transactions. Columns 0
// to 3 fill ObjectInfo and column 4 is the file id, so the SELECT order and these indexes must
// change together.
std::optional<std::pair<ObjectInfo, std::string>> select_object(store::Connection& c,
                                                                std::string_view location,
                                                                std::string_view key) {
  auto q = c.prepare(
      "SELECT size, sha256, content_type, created_at, file_id FROM blobs WHERE location = ? AND object_key = "
      "?");
  q.bind_all(location, key);
  if (!q.step()) return std::nullopt;
  ObjectInfo info{std::string(location), std::string(key), q.integer(0), q.text(1), q.text(2), q.text(3)};
  return std::pair{info, q.text(4)};
}
}  // namespace

std::optional<ObjectInfo> FolderObjectStore::stat(std::string_view location, std::string_view key) {
  auto row = db_.with([&](store::Connection& c) { return select_object(c, location, key); });
  if (!row) return std::nullopt;
  return row->first;
}

// Nothing becomes visible until the row is written; each earlier return leaves the old object as
// it was.
std::expected<ObjectInfo, WriteFailure> FolderObjectStore::put(
    std::string_view location, std::string_view key, std::string_view content_type, std::int64_t length,
    const std::optional<std::string>& sha256, const std::function<bool(const Sink&)>& read) {
  const auto file_id = crypto::uuid_v4();
  const auto incoming = root_ / "incoming" / file_id;
  // Deletes the unfinished file on every early return and on exceptions. It uses the error_code
  // overload because a destructor must not throw; an empty path means there is nothing to delete.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      if (!p.empty()) fs::remove(p, ec);
    }
  } cleanup{incoming};

  crypto::Sha256Stream hash;
  std::int64_t received = 0;
  bool too_long = false;
  {
    std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(WriteFailure::io_error);
    const bool complete = read([&](const char* data, std::size_t n) {
      // Counts before writing, so the excess never reaches the disk: with length 10 and two chunks
      // of 6, the second makes 12 and is refused.
      received += static_cast<std::int64_t>(n);
      if (received > length) {
        too_long = true;
        return false;
      }
      out.write(data, static_cast<std::streamsize>(n));
      hash.update(std::span{reinterpret_cast<const std::uint8_t*>(data), n});
      return static_cast<bool>(out);
    });
    // The order matters: a sink that refuses a chunk also makes the reader report an incomplete
    // body, so the specific causes are tested before short_body.
    if (too_long) return std::unexpected(WriteFailure::too_long);
    if (!out) return std::unexpected(WriteFailure::io_error);
    if (!complete || received != length) return std::unexpected(WriteFailure::short_body);
    // Brings out write errors still hidden in the buffer, which the stream's destructor would
    // swallow. The block then closes the file before it is renamed.
    out.flush();
    if (!out) return std::unexpected(WriteFailure::io_error);
  }
  const auto digest = crypto::hex(hash.finish());
  // Compared as text, so the caller's digest must be spelled the way crypto::hex writes it.
  if (sha256 && *sha256 != digest) return std::unexpected(WriteFailure::digest_mismatch);

  std::error_code ec;
  fs::rename(incoming, root_ / "objects" / file_id, ec);
  if (ec) return std::unexpected(WriteFailure::io_error);
  cleanup.p = root_ / "objects" / file_id;  // removed again if recording fails

  ObjectInfo info{std::string(location),     std::string(key),     length, digest,
                  std::string(content_type), common::iso_utc_now()};
  const bool once = std::ranges::find(write_once_, location) != write_once_.end();
  bool taken = false;
  // Returns the file id of the object being replaced. Its file is deleted only after the
  // transaction has returned, so a failed transaction leaves the old row with its file.
  const auto replaced = db_.transaction([&](store::Connection& c) -> std::optional<std::string> {
    if (once) {
      // The database settles a race between puts: the loser's insert changes no row, run() gives
      // 0, and the key counts as taken.
      taken = c.prepare(
                   "INSERT INTO blobs (location, object_key, file_id, size, sha256, content_type, created_at)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (location, object_key) DO NOTHING")
                  .bind_all(location, key, file_id, length, digest, content_type, info.created_at)
                  .run() == 0;
      return std::nullopt;
    }
    // Must be read before the upsert, which overwrites the old file id.
    auto old = select_object(c, location, key);
    c.prepare(
         "INSERT INTO blobs (location, object_key, file_id, size, sha256, content_type, created_at)"
         " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (location, object_key) DO UPDATE SET"
         " file_id = excluded.file_id, size = excluded.size, sha256 = excluded.sha256,"
         " content_type = excluded.content_type, created_at = excluded.created_at")
        .bind_all(location, key, file_id, length, digest, content_type, info.created_at)
        .run();
    return old ? std::optional<std::string>{old->second} : std::nullopt;
  });
  if (taken) return std::unexpected(WriteFailure::exists);  // the cleanup removes our file
  // The row now refers to the file, so the guard has to let go of it.
  cleanup.p.clear();
  // A failure here is ignored; no row leads to the old file any more.
  if (replaced) fs::remove(root_ / "objects" / *replaced, ec);
  return info;
}

std::expected<ObjectInfo, WriteFailure> FolderObjectStore::put_bytes(std::string_view location,
                                                                     std::string_view key,
                                                                     std::string_view content_type,
                                                                     std::string_view bytes) {
  return put(location, key, content_type, static_cast<std::int64_t>(bytes.size()), std::nullopt,
             [&](const Sink& sink) { return sink(bytes.data(), bytes.size()); });
}

void FolderObjectStore::write_once(std::string_view location) {
  if (std::ranges::find(write_once_, location) == write_once_.end()) write_once_.emplace_back(location);
}

// Does not look at the file itself, so callers must be ready for it to fail to open.
std::optional<std::pair<ObjectInfo, fs::path>> FolderObjectStore::open(std::string_view location,
                                                                       std::string_view key) {
  auto row = db_.with([&](store::Connection& c) { return select_object(c, location, key); });
  if (!row) return std::nullopt;
  return std::pair{row->first, root_ / "objects" / row->second};
}

std::optional<std::string> FolderObjectStore::read_all(std::string_view location, std::string_view key) {
  auto found = open(location, key);
  if (!found) return std::nullopt;
  std::ifstream in(found->second, std::ios::binary);
  if (!in) return std::nullopt;
  // Sized from the record; a file shorter than that gives nothing rather than partial bytes.
  std::string bytes(static_cast<std::size_t>(found->first.size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  return bytes;
}

bool FolderObjectStore::remove(std::string_view location, std::string_view key) {
  // Lookup and delete share one transaction, so the file removed below is the one the deleted row
  // named. The result reflects the row alone.
  auto file = db_.transaction([&](store::Connection& c) -> std::optional<std::string> {
    auto old = select_object(c, location, key);
    if (!old) return std::nullopt;
    c.prepare("DELETE FROM blobs WHERE location = ? AND object_key = ?").bind_all(location, key).run();
    return old->second;
  });
  if (!file) return false;
  std::error_code ec;
  fs::remove(root_ / "objects" / *file, ec);
  return true;
}

}  // namespace tessaray::cloud::blob
