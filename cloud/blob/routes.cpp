// GET and PUT of objects through signed addresses. Answers follow the object store's habits:
// 403 for an expired or tampered address, 404 for a missing object, 412 when a PUT's
// Content-Type or Content-Length is not the signed one, 400 when its body is malformed (shorter
// than announced, or not the signed digest).
#include <fstream>

#include "cloud/blob/object_store.hpp"
#include "cloud/common/time.hpp"
#include "cloud/server/module.hpp"

namespace tessaray::cloud::blob {
namespace {

using server::Context;

void plain(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  res.status = status;
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                      message + "</Message></Error>\n",
                  "application/xml");
}

// Splits "/blob/<location>/<key>" (already percent-decoded by the HTTP layer).
bool object_of(const server::http::Request& req, std::string& location, std::string& key) {
  if (req.captures.size() < 3) return false;
  location = req.captures[1];
  key = req.captures[2];
  return is_location(location) && is_valid_key(key);
}

std::optional<std::int64_t> content_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const auto v = req.get_header_value("Content-Length");
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoll(v);
}

// Refusing before the body is read leaves it on the connection; closing the connection keeps
// it from being taken for the next request.
void refuse_unread(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  res.set_header("Connection", "close");
  plain(res, status, code, message);
}

class ObjectRoutes final : public server::Module {
 public:
  void start(Context& ctx, server::Router& router) override {
    auto& http = router.http();
    const std::string pattern = R"(/blob/([a-z-]+)/(.+))";
    // Only a folder store is served here; an S3 store serves its own addresses.
    auto* objects = dynamic_cast<FolderObjectStore*>(&ctx.objects);
    if (!objects) return;

    http.Get(pattern, [objects](const server::http::Request& req, httplib::Response& res) {
      std::string location, key;
      if (!object_of(req, location, key)) return plain(res, 404, "NoSuchKey", "The object does not exist.");
      auto grant = objects->signer().verify("GET", location, key, req.params, common::unix_now());
      if (!grant)
        return plain(
            res, 403, "AccessDenied",
            grant.error() == Refusal::expired ? "Request has expired." : "Signature does not match.");
      auto found = objects->open(location, key);
      if (!found) return plain(res, 404, "NoSuchKey", "The object does not exist.");
      auto file = std::make_shared<std::ifstream>(found->second, std::ios::binary);
      if (!*file) return plain(res, 404, "NoSuchKey", "The object does not exist.");
      res.set_header("ETag", "\"" + found->first.sha256 + "\"");
      res.set_header("Cache-Control", "private, no-store");
      // Files users send to support are saved, never shown: an HTML file opened from its
      // address would otherwise run as a page of this origin.
      if (location == support_location) {
        res.set_header("Content-Disposition", "attachment");
        res.set_header("X-Content-Type-Options", "nosniff");
      }
      res.set_content_provider(static_cast<std::size_t>(found->first.size), found->first.content_type,
                               [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 char buf[64 * 1024];
                                 file->seekg(static_cast<std::streamoff>(offset));
                                 const auto n = std::min(length, sizeof buf);
                                 file->read(buf, static_cast<std::streamsize>(n));
                                 const auto got = file->gcount();
                                 if (got <= 0) return false;
                                 return sink.write(buf, static_cast<std::size_t>(got));
                               });
    });

    http.Put(pattern, [objects](const server::http::Request& req, httplib::Response& res,
                                const httplib::ContentReader& read_body) {
      std::string location, key;
      if (!object_of(req, location, key))
        return refuse_unread(res, 403, "AccessDenied", "Signature does not match.");
      auto grant = objects->signer().verify("PUT", location, key, req.params, common::unix_now());
      if (!grant)
        return refuse_unread(
            res, 403, "AccessDenied",
            grant.error() == Refusal::expired ? "Request has expired." : "Signature does not match.");
      const auto length = content_length(req);
      if (!length || !grant->content_length || *length != *grant->content_length)
        return refuse_unread(res, 412, "PreconditionFailed",
                             "Content-Length differs from the signed length.");
      if (req.get_header_value("Content-Type") != grant->content_type)
        return refuse_unread(res, 412, "PreconditionFailed", "Content-Type differs from the signed type.");

      auto stored =
          objects->put(location, key, grant->content_type, *length, grant->sha256,
                       [&](const FolderObjectStore::Sink& sink) {
                         return read_body([&](const char* data, std::size_t n) { return sink(data, n); });
                       });
      if (!stored) {
        switch (stored.error()) {
          case WriteFailure::digest_mismatch:
            return plain(res, 400, "BadDigest", "The body does not match the signed SHA-256.");
          case WriteFailure::short_body:
          case WriteFailure::too_long:
            return refuse_unread(res, 400, "IncompleteBody", "The body does not match its Content-Length.");
          case WriteFailure::exists:
            return plain(res, 412, "PreconditionFailed", "The object exists and cannot be replaced.");
          case WriteFailure::io_error:
            return plain(res, 500, "InternalError", "The object could not be stored.");
        }
      }
      res.status = 200;
      res.set_header("ETag", "\"" + stored->sha256 + "\"");
    });
  }
};

const server::RegisterModule registered("objects", server::order::objects,
                                        [] { return std::make_unique<ObjectRoutes>(); });

}  // namespace
}  // namespace tessaray::cloud::blob
