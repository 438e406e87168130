/*
 * Keeps objects in an S3 bucket and holds no records of its own. s3_settings gathers and checks
 * the configuration, and the constructor splits the endpoint into the origin, host and path prefix
 * from which the object paths are built. Requests to the bucket go through send, which signs them
 * and hands back the HTTP status for the caller to judge. Pre-signed addresses are computed
 * locally, without asking S3. Sealing copies an object under a separate prefix, and removal
 * deletes that copy as well.
 */
#include "cloud/blob/s3/s3_store.hpp"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "cloud/common/time.hpp"
#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::blob {
namespace {

// The longest a pre-signed address of Signature Version 4 may be valid.
constexpr std::int64_t max_presigned_seconds = 7 * 24 * 3600;

// Keeps the lifetime within what S3 accepts: 0 or a negative value becomes 1 second, and 30 days
// (2592000) becomes 604800.
std::int64_t presigned_lifetime(std::chrono::seconds lifetime) {
  return std::clamp<std::int64_t>(lifetime.count(), 1, max_presigned_seconds);
}

// The trailing "\r" matters for a credentials file with Windows line ends, since getline leaves it
// on the line.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// One character, 1 to 61 more, and a last one make names of 3 to 63 characters that begin and end
// with a lower-case letter or digit.
bool is_bucket_name(std::string_view b) {
  static const std::regex form(R"([a-z0-9][a-z0-9.-]{1,61}[a-z0-9])");
  return std::regex_match(b.begin(), b.end(), form);
}

}  // namespace

// Returns a message for the user instead of throwing. Credentials come from one source only: once
// a file is named, the environment is not consulted, even for a value the file lacks.
std::expected<S3Settings, std::string> s3_settings(const std::string& objects_url,
                                                   const std::string& endpoint, const std::string& region,
                                                   const std::filesystem::path& credentials_file,
                                                   const std::map<std::string, std::string>& environment) {
  S3Settings s;
  if (!objects_url.starts_with("s3://")) return std::unexpected("--objects expects s3://BUCKET");
  // Drops the 5 characters of the scheme. With trailing slashes removed, "media//" becomes
  // "media", while "media/x" keeps its slash and is refused as a bucket name.
  s.bucket = objects_url.substr(5);
  while (s.bucket.ends_with('/')) s.bucket.pop_back();
  if (!is_bucket_name(s.bucket)) return std::unexpected("\"" + s.bucket + "\" is not an S3 bucket name");
  if (!endpoint.starts_with("http://") && !endpoint.starts_with("https://"))
    return std::unexpected("--s3-endpoint expects an http:// or https:// address");
  s.endpoint = endpoint;
  // An empty region leaves the default of S3Settings in place.
  if (!region.empty()) s.region = region;

  std::map<std::string, std::string> values;
  if (!credentials_file.empty()) {
    std::ifstream in(credentials_file);
    if (!in) return std::unexpected("cannot read the S3 credentials file " + credentials_file.string());
    for (std::string line; std::getline(in, line);) {
      // Splits at the first "=", so a value may contain more of them: "A=b=c" gives "b=c" for A.
      // Lines without "=" are skipped, and a repeated name takes its last value.
      const auto eq = line.find('=');
      if (line.starts_with('#') || eq == std::string::npos) continue;
      values[trimmed(line.substr(0, eq))] = trimmed(line.substr(eq + 1));
    }
  } else {
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN"})
      if (const auto it = environment.find(name); it != environment.end() && !it->second.empty())
        values[name] = it->second;
  }
  // Indexing the map yields an empty string for a missing name, so the test below catches absent
  // and empty values alike. An empty session token stays unset, which keeps send from adding its
  // header.
  s.credentials.access_key_id = values["AWS_ACCESS_KEY_ID"];
  s.credentials.secret_access_key = values["AWS_SECRET_ACCESS_KEY"];
  if (auto t = values["AWS_SESSION_TOKEN"]; !t.empty()) s.credentials.session_token = t;
  if (s.credentials.access_key_id.empty() || s.credentials.secret_access_key.empty())
    return std::unexpected(credentials_file.empty()
                               ? "no S3 credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"
                               : "the S3 credentials file lacks AWS_ACCESS_KEY_ID or AWS_SECRET_ACCESS_KEY");
  return s;
}

// The three groups are the scheme, the host with any port, and an optional path; an endpoint with
// a query or fragment throws. For host "h:9000" and path "/s3/", host_ is "h:9000" and prefix_ is
// "/s3". The match refers into settings_.endpoint, so that string must stay unchanged while m is
// in use.
S3ObjectStore::S3ObjectStore(S3Settings settings) : settings_(std::move(settings)) {
  static const std::regex form(R"((https?)://([^/?#]+)(/[^?#]*)?)");
  std::smatch m;
  if (!std::regex_match(settings_.endpoint, m, form))
    throw std::invalid_argument("\"" + settings_.endpoint + "\" is not an http(s) address");
  origin_ = m[1].str() + "://" + m[2].str();
  host_ = m[2].str();
  prefix_ = m[3].matched ? m[3].str() : "";
  while (prefix_.ends_with('/')) prefix_.pop_back();
}

// The unencoded path: prefix "/s3", bucket "media" and key "a/b" in projects-local give
// "/s3/media/projects-local/a/b". An empty location stands for the bucket itself. Callers encode
// the result before putting it in an address.
std::string S3ObjectStore::path_of(std::string_view location, std::string_view key) const {
  auto p = prefix_ + "/" + settings_.bucket;
  if (!location.empty()) p += "/" + std::string(location) + "/" + std::string(key);
  return p;
}

std::string S3ObjectStore::reference(std::string_view location, std::string_view key) const {
  return origin_ + s3::encoded_path(path_of(location, key));
}

std::optional<std::pair<std::string, std::string>> S3ObjectStore::parse_reference(
    std::string_view reference) const {
  const auto base = origin_ + path_of("", "") + "/";
  if (!reference.starts_with(base)) return std::nullopt;
  const auto rest = reference.substr(base.size());
  // The first slash ends the location; later ones belong to the key, which may have several
  // segments.
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string location(rest.substr(0, slash)), key(rest.substr(slash + 1));
  if (!is_location(location) || !is_valid_key(key)) return std::nullopt;
  return std::pair{location, key};
}

SignedAddress S3ObjectStore::sign_upload(std::string_view location, std::string_view key,
                                         std::string_view content_type, std::int64_t length,
                                         std::optional<std::string>, std::chrono::seconds lifetime) const {
  const auto now = common::unix_now();
  const s3::Scope scope{settings_.region, "s3", s3::amz_date(now)};
  const auto path = path_of(location, key);
  // Type and length are passed as headers of the request to be signed, so the sender has to send
  // the same values.
  s3::Request r{"PUT",
                path,
                {},
                {{"host", host_},
                 {"content-type", std::string(content_type)},
                 {"content-length", std::to_string(length)}},
                {}};
  // The clamped lifetime is used for both the signature and the reported expiry, so a request for
  // 30 days reports 7. Both count from the same now.
  const auto seconds = presigned_lifetime(lifetime);
  return {
      origin_ + s3::encoded_path(path) + "?" + s3::presigned_query(settings_.credentials, scope, r, seconds),
      common::iso_utc_from_unix(now + seconds)};
}

SignedAddress S3ObjectStore::sign_download(std::string_view location, std::string_view key,
                                           std::chrono::seconds lifetime) const {
  const auto now = common::unix_now();
  const s3::Scope scope{settings_.region, "s3", s3::amz_date(now)};
  const auto path = path_of(location, key);
  // Host is the only header given, so whoever holds the address needs to add none. The disposition
  // below has to join the query before presigned_query runs, or the signature would not cover it.
  s3::Request r{"GET", path, {}, {{"host", host_}}, {}};
  // Files users send to support are saved, never shown as pages.
  if (location == support_location) r.query.emplace_back("response-content-disposition", "attachment");
  const auto seconds = presigned_lifetime(lifetime);
  return {
      origin_ + s3::encoded_path(path) + "?" + s3::presigned_query(settings_.credentials, scope, r, seconds),
      common::iso_utc_from_unix(now + seconds)};
}

// Returns whatever HTTP status arrives, errors included, and throws only when no answer came.
// Header names must be given in lower case, because "content-type" is matched exactly. Each call
// opens its own client, so calls share no connection.
S3ObjectStore::Answer S3ObjectStore::send(const std::string& method, std::string_view location,
                                          std::string_view key,
                                          std::vector<std::pair<std::string, std::string>> headers,
                                          const std::string& body) {
  const s3::Scope scope{settings_.region, "s3", s3::amz_date(common::unix_now())};
  const auto path = path_of(location, key);
  std::string content_type;
  // Picked out before the headers are moved into the request below.
  for (const auto& [name, value] : headers)
    if (name == "content-type") content_type = value;
  // The signature covers the body through this hash; a request without a body carries the hash of
  // the empty string.
  s3::Request r{method, path, {}, std::move(headers), crypto::sha256_hex(body)};
  r.headers.emplace_back("host", host_);
  r.headers.emplace_back("x-amz-date", scope.amz_date);
  r.headers.emplace_back("x-amz-content-sha256", r.payload_hash);
  // Has to be in the list before the authorization is computed, so that the token is signed too.
  if (settings_.credentials.session_token)
    r.headers.emplace_back("x-amz-security-token", *settings_.credentials.session_token);

  httplib::Headers sent;
  for (const auto& [name, value] : r.headers)
    if (name != "content-type") sent.emplace(name, value);  // the client adds it with the body
  // Computed from r, which still holds the content type, so the client must send that very value
  // with the body.
  sent.emplace("Authorization", s3::authorization(settings_.credentials, scope, r));

  httplib::Client client(origin_);
  client.set_connection_timeout(std::chrono::seconds(10));
  client.set_read_timeout(std::chrono::seconds(120));
  client.set_write_timeout(std::chrono::seconds(120));
  // The target is encoded already. A second pass would turn "%20" into "%2520", and the path would
  // no longer match the signed one.
  client.set_url_encode(false);
  const auto target = s3::encoded_path(path);
  // Any method other than GET, HEAD and DELETE is sent as a PUT.
  httplib::Result res = method == "GET"      ? client.Get(target, sent)
                        : method == "HEAD"   ? client.Head(target, sent)
                        : method == "DELETE" ? client.Delete(target, sent)
                                             : client.Put(target, sent, body,
                                                          content_type.empty() ? "application/octet-stream"
                                                                               : content_type.c_str());
  if (!res) throw std::runtime_error("S3 " + method + " " + target + ": " + httplib::to_string(res.error()));
  Answer a{res->status, std::move(res->body), {}};
  for (const auto& [name, value] : res->headers) a.headers.emplace(name, value);
  return a;
}

// Only a 404 means the object does not exist; any other status but 200 throws, so a refused
// request is not mistaken for a missing object.
std::optional<ObjectInfo> S3ObjectStore::stat(std::string_view location, std::string_view key) {
  const auto a = send("HEAD", location, key);
  if (a.status == 404) return std::nullopt;
  if (a.status != 200)
    throw std::runtime_error("S3 HEAD " + path_of(location, key) + ": HTTP " + std::to_string(a.status));
  // Compares names without regard to case, as HTTP requires, and gives an empty string for a
  // missing header.
  auto header = [&](const std::string& name) -> std::string {
    for (const auto& [n, v] : a.headers)
      if (std::equal(n.begin(), n.end(), name.begin(), name.end(),
                     [](char x, char y) { return std::tolower(x) == std::tolower(y); }))
        return v;
    return {};
  };
  ObjectInfo info{std::string(location),       std::string(key),       0,
                  header("x-amz-meta-sha256"), header("Content-Type"), header("Last-Modified")};
  info.size = std::atoll(header("Content-Length").c_str());
  if (info.sha256.empty()) {
    // An object a client sent through a pre-signed address: its digest is known only from its bytes.
    const auto bytes = read_all(location, key);
    // The object may have been deleted between the HEAD and the GET.
    if (!bytes) return std::nullopt;
    info.sha256 = crypto::sha256_hex(*bytes);
    // Taken from the bytes just hashed, so that size and digest describe the same content even if
    // the object changed after the HEAD.
    info.size = static_cast<std::int64_t>(bytes->size());
  }
  return info;
}

// Stores the digest as object metadata, which lets a later stat answer without downloading the
// bytes. An HTTP refusal becomes io_error, but an unreachable server still throws from send.
std::expected<ObjectInfo, WriteFailure> S3ObjectStore::put_bytes(std::string_view location,
                                                                 std::string_view key,
                                                                 std::string_view content_type,
                                                                 std::string_view bytes) {
  const std::string body(bytes);
  const auto digest = crypto::sha256_hex(body);
  const auto a = send("PUT", location, key,
                      {{"content-type", std::string(content_type)}, {"x-amz-meta-sha256", digest}}, body);
  if (a.status != 200) {
    spdlog::error("S3 PUT {}: HTTP {}", path_of(location, key), a.status);
    return std::unexpected(WriteFailure::io_error);
  }
  // The time is this machine's clock in ISO form, whereas stat passes on the Last-Modified text of
  // the server.
  return ObjectInfo{
      std::string(location),     std::string(key),     static_cast<std::int64_t>(body.size()), digest,
      std::string(content_type), common::iso_utc_now()};
}

// Holds the whole body in memory. As in stat, 404 gives nothing and other failures throw.
std::optional<std::string> S3ObjectStore::read_all(std::string_view location, std::string_view key) {
  auto a = send("GET", location, key);
  if (a.status == 404) return std::nullopt;
  if (a.status != 200)
    throw std::runtime_error("S3 GET " + path_of(location, key) + ": HTTP " + std::to_string(a.status));
  return std::move(a.body);
}

// Sealed copies live under their own prefix, which no upload address is ever signed for.
constexpr std::string_view sealed_prefix = "sealed/";

std::optional<std::string> S3ObjectStore::seal(std::string_view location, std::string_view key) {
  // A key that is sealed already is not copied again, so "sealed/a" never becomes
  // "sealed/sealed/a"; it only has to exist.
  if (key.starts_with(sealed_prefix)) {
    if (!stat(location, key)) return std::nullopt;
    return std::string(key);
  }
  const auto sealed = std::string(sealed_prefix) + std::string(key);
  // A server-side copy: the bytes do not pass through here. The source names the bucket, not
  // the endpoint's path; keys hold only characters that need no escaping.
  const auto source = path_of(location, key).substr(prefix_.size());
  // With prefix "/s3" the source for key "a" is "/media/projects-local/a". S3 copies metadata
  // along by default, so a digest recorded by put_bytes stays with the sealed copy.
  const auto a = send("PUT", location, sealed, {{"x-amz-copy-source", source}});
  if (a.status == 404) return std::nullopt;
  // S3 may answer a copy with 200 and an error in the body.
  if (a.status != 200 || a.body.find("<Error>") != std::string::npos)
    throw std::runtime_error("S3 copy " + source + ": HTTP " + std::to_string(a.status));
  return sealed;
}

bool S3ObjectStore::remove(std::string_view location, std::string_view key) {
  // The sealed copy goes first, and failing to delete it is only logged. A 404 is normal here, as
  // many objects are never sealed; the return value depends on the object itself.
  if (!key.starts_with(sealed_prefix)) {
    const auto copy = send("DELETE", location, std::string(sealed_prefix) + std::string(key));
    if (copy.status != 204 && copy.status != 200 && copy.status != 404)
      spdlog::warn("S3 DELETE {}: HTTP {}", path_of(location, std::string(sealed_prefix) + std::string(key)),
                   copy.status);
  }
  const auto a = send("DELETE", location, key);
  if (a.status == 204 || a.status == 200) return true;
  if (a.status != 404) spdlog::warn("S3 DELETE {}: HTTP {}", path_of(location, key), a.status);
  return false;
}

// The empty location makes path_of name the bucket. S3 answers 409 when the name is already in
// use, and that counts as success, so the call can be repeated.
bool S3ObjectStore::create_bucket() {
  const auto a = send("PUT", "", "");
  return a.status == 200 || a.status == 409;
}

}  // namespace tessaray::cloud::blob
