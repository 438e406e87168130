#pragma once
#include <expected>
#include <filesystem>
#include <map>

#include "cloud/blob/object_store.hpp"
#include "cloud/blob/s3/sigv4.hpp"

namespace tessaray::cloud::blob {

// Where the S3 store is and who we are to it.
struct S3Settings {
  std::string endpoint;  // "https://s3.eu-central-1.amazonaws.com", "http://127.0.0.1:8080"
  std::string bucket;
  std::string region = "us-east-1";
  s3::Credentials credentials;
};

// The settings from `--objects s3://BUCKET`, `--s3-endpoint URL`, a region, and the credentials
// from `credentials_file` (lines AWS_ACCESS_KEY_ID=..., AWS_SECRET_ACCESS_KEY=..., optionally
// AWS_SESSION_TOKEN=...) or, without a file, from `environment`: the environment variables of
// those names, read at start-up.
std::expected<S3Settings, std::string> s3_settings(const std::string& objects_url,
                                                   const std::string& endpoint, const std::string& region,
                                                   const std::filesystem::path& credentials_file,
                                                   const std::map<std::string, std::string>& environment);

// The objects in one bucket of an S3 store (path-style addresses), each location a prefix
// ("projects-local/KEY"). Upload and download addresses are the store's own pre-signed addresses
// (Signature Version 4, query-string form): a PUT signs the content type and length, so the store
// refuses any other; every address expires. The server's own reads and writes are signed requests
// in the Authorization header form.
class S3ObjectStore final : public ObjectStore {
 public:
  explicit S3ObjectStore(S3Settings settings);

  std::string reference(std::string_view location, std::string_view key) const override;
  std::optional<std::pair<std::string, std::string>> parse_reference(
      std::string_view reference) const override;
  SignedAddress sign_upload(std::string_view location, std::string_view key, std::string_view content_type,
                            std::int64_t length, std::optional<std::string> sha256,
                            std::chrono::seconds lifetime) const override;
  SignedAddress sign_download(std::string_view location, std::string_view key,
                              std::chrono::seconds lifetime) const override;
  std::optional<ObjectInfo> stat(std::string_view location, std::string_view key) override;
  std::expected<ObjectInfo, WriteFailure> put_bytes(std::string_view location, std::string_view key,
                                                    std::string_view content_type,
                                                    std::string_view bytes) override;
  std::optional<std::string> read_all(std::string_view location, std::string_view key) override;
  bool remove(std::string_view location, std::string_view key) override;
  std::optional<std::string> seal(std::string_view location, std::string_view key) override;

  // Creates the bucket (tests and first set-up); true when it exists afterwards.
  bool create_bucket();

  const S3Settings& settings() const { return settings_; }

 private:
  struct Answer {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names as the store sent them
  };
  // One signed request for an object ("" for the bucket itself); throws when the store does not
  // answer.
  Answer send(const std::string& method, std::string_view location, std::string_view key,
              std::vector<std::pair<std::string, std::string>> headers = {}, const std::string& body = {});
  std::string path_of(std::string_view location, std::string_view key) const;

  S3Settings settings_;
  std::string origin_;  // scheme://host[:port] of the endpoint
  std::string host_;    // the Host header: host[:port]
  std::string prefix_;  // a path the endpoint carries before the bucket, without a trailing "/"
};

}  // namespace tessaray::cloud::blob
