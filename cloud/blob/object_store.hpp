#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>

#include "cloud/blob/signer.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::blob {

// The two places objects live, each with its own public base address.
inline constexpr std::string_view projects_location = "projects-local";
inline constexpr std::string_view support_location = "support-local";
bool is_location(std::string_view name);

// Object keys: segments of letters, digits, ".", "_" and "-" joined by "/", no segment
// starting with "."; at most 512 characters. Keys never become file paths: files are named by
// random ids recorded in the database.
bool is_valid_key(std::string_view key);

struct ObjectInfo {
  std::string location;
  std::string key;
  std::int64_t size = 0;
  std::string sha256;
  std::string content_type;
  std::string created_at;
};

enum class WriteFailure { short_body, too_long, digest_mismatch, io_error, exists };

struct SignedAddress {
  std::string url;
  std::string expires_at;  // UTC timestamp
};

// Where objects live: one interface for the API, the workers and the tools, over a folder of
// files (FolderObjectStore, the default) or an S3 bucket (S3ObjectStore). Objects are named by a
// location and a key; a reference is an object's unsigned address, as records keep it.
class ObjectStore {
 public:
  virtual ~ObjectStore() = default;

  // The stored reference of an object (its unsigned address), and the reverse.
  virtual std::string reference(std::string_view location, std::string_view key) const = 0;
  virtual std::optional<std::pair<std::string, std::string>> parse_reference(
      std::string_view reference) const = 0;

  // An address that lets its holder PUT exactly `length` bytes of `content_type` to the object
  // until it expires. The folder store also holds the body to `sha256` when given; with S3 the
  // digest is checked where the object is used (stat gives it).
  virtual SignedAddress sign_upload(std::string_view location, std::string_view key,
                                    std::string_view content_type, std::int64_t length,
                                    std::optional<std::string> sha256,
                                    std::chrono::seconds lifetime) const = 0;
  // An address that lets its holder GET the object until it expires.
  virtual SignedAddress sign_download(std::string_view location, std::string_view key,
                                      std::chrono::seconds lifetime) const = 0;

  // The object's size, digest and type; nothing when it does not exist. Throws when the store
  // cannot be asked (a missing object and an unreachable store are not the same answer).
  virtual std::optional<ObjectInfo> stat(std::string_view location, std::string_view key) = 0;
  // Stores (or replaces) a whole object.
  virtual std::expected<ObjectInfo, WriteFailure> put_bytes(std::string_view location, std::string_view key,
                                                            std::string_view content_type,
                                                            std::string_view bytes) = 0;
  // Reads a whole object into memory (callers bound the size through the upload rules).
  virtual std::optional<std::string> read_all(std::string_view location, std::string_view key) = 0;
  // Deletes the object (and its sealed copy, where sealing copies); false when there was none.
  virtual bool remove(std::string_view location, std::string_view key) = 0;

  // Asks that objects of `location` be written once (a second put to a key fails with
  // WriteFailure::exists). The folder store keeps it; an S3 bucket cannot refuse a second PUT to a
  // pre-signed address, so there it does nothing and `seal` does the work.
  virtual void write_once(std::string_view /*location*/) {}

  // Makes an object's present bytes final: answers the key to read them under from now on, which
  // no upload address, signed or yet to be signed, can write; nothing when the object does not
  // exist. Objects of a write-once folder are final as they are; S3 copies the object to a key of
  // its own. Throws when the store cannot be asked.
  virtual std::optional<std::string> seal(std::string_view location, std::string_view key) {
    if (!stat(location, key)) return std::nullopt;
    return std::string(key);
  }
};

// The objects in a folder, with their records in the database, behind addresses this server
// signs (UrlSigner) and serves itself (cloud/blob/routes.cpp).
class FolderObjectStore final : public ObjectStore {
 public:
  struct Bases {
    std::string projects;  // public base address of projects-local, no trailing "/"
    std::string support;   // public base address of support-local
  };

  FolderObjectStore(store::Database& db, std::filesystem::path root, crypto::Bytes signing_key, Bases bases);
  static std::vector<store::Migration> migrations();

  std::string reference(std::string_view location, std::string_view key) const override;
  std::optional<std::pair<std::string, std::string>> parse_reference(
      std::string_view reference) const override;
  SignedAddress sign_upload(std::string_view location, std::string_view key, std::string_view content_type,
                            std::int64_t length, std::optional<std::string> sha256,
                            std::chrono::seconds lifetime) const override;
  SignedAddress sign_download(std::string_view location, std::string_view key,
                              std::chrono::seconds lifetime) const override;
  const UrlSigner& signer() const { return signer_; }

  std::optional<ObjectInfo> stat(std::string_view location, std::string_view key) override;

  // Objects of `location` are written once: a put to a key that holds an object fails with
  // WriteFailure::exists and changes nothing, however many puts race for it.
  void write_once(std::string_view location) override;

  // Streams a body into the store. `read` is called with a sink for each chunk and returns
  // false when the body ended early. The object appears (or is replaced) only when exactly
  // `length` bytes arrived and, if given, their SHA-256 matches; otherwise nothing changes.
  using Sink = std::function<bool(const char*, std::size_t)>;
  std::expected<ObjectInfo, WriteFailure> put(std::string_view location, std::string_view key,
                                              std::string_view content_type, std::int64_t length,
                                              const std::optional<std::string>& sha256,
                                              const std::function<bool(const Sink&)>& read);
  std::expected<ObjectInfo, WriteFailure> put_bytes(std::string_view location, std::string_view key,
                                                    std::string_view content_type,
                                                    std::string_view bytes) override;

  // The file that holds an object's bytes, for reading. Empty when the object does not exist.
  std::optional<std::pair<ObjectInfo, std::filesystem::path>> open(std::string_view location,
                                                                   std::string_view key);
  std::optional<std::string> read_all(std::string_view location, std::string_view key) override;

  bool remove(std::string_view location, std::string_view key) override;

 private:
  std::string base_of(std::string_view location) const;
  store::Database& db_;
  std::filesystem::path root_;
  UrlSigner signer_;
  Bases bases_;
  std::vector<std::string> write_once_;  // set while modules start, read-only afterwards
};

}  // namespace tessaray::cloud::blob
