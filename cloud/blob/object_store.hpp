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

class ObjectStore {
 public:
  struct Bases {
    std::string projects;  // public base address of projects-local, no trailing "/"
    std::string support;   // public base address of support-local
  };

  ObjectStore(store::Database& db, std::filesystem::path root, crypto::Bytes signing_key, Bases bases);
  static std::vector<store::Migration> migrations();

  // The stored reference of an object (its unsigned address), and the reverse.
  std::string reference(std::string_view location, std::string_view key) const;
  std::optional<std::pair<std::string, std::string>> parse_reference(std::string_view reference) const;

  SignedAddress sign_upload(std::string_view location, std::string_view key, std::string_view content_type,
                            std::int64_t length, std::optional<std::string> sha256,
                            std::chrono::seconds lifetime) const;
  SignedAddress sign_download(std::string_view location, std::string_view key,
                              std::chrono::seconds lifetime) const;
  const UrlSigner& signer() const { return signer_; }

  std::optional<ObjectInfo> stat(std::string_view location, std::string_view key);

  // Objects of `location` are written once: a put to a key that holds an object fails with
  // WriteFailure::exists and changes nothing, however many puts race for it.
  void write_once(std::string_view location);

  // Streams a body into the store. `read` is called with a sink for each chunk and returns
  // false when the body ended early. The object appears (or is replaced) only when exactly
  // `length` bytes arrived and, if given, their SHA-256 matches; otherwise nothing changes.
  using Sink = std::function<bool(const char*, std::size_t)>;
  std::expected<ObjectInfo, WriteFailure> put(std::string_view location, std::string_view key,
                                              std::string_view content_type, std::int64_t length,
                                              const std::optional<std::string>& sha256,
                                              const std::function<bool(const Sink&)>& read);
  std::expected<ObjectInfo, WriteFailure> put_bytes(std::string_view location, std::string_view key,
                                                    std::string_view content_type, std::string_view bytes);

  // The file that holds an object's bytes, for reading. Empty when the object does not exist.
  std::optional<std::pair<ObjectInfo, std::filesystem::path>> open(std::string_view location,
                                                                   std::string_view key);
  // Reads a whole object into memory (callers bound the size through the upload rules).
  std::optional<std::string> read_all(std::string_view location, std::string_view key);

  bool remove(std::string_view location, std::string_view key);

 private:
  std::string base_of(std::string_view location) const;
  store::Database& db_;
  std::filesystem::path root_;
  UrlSigner signer_;
  Bases bases_;
  std::vector<std::string> write_once_;  // set while modules start, read-only afterwards
};

}  // namespace tessaray::cloud::blob
