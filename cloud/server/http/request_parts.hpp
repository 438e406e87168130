#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

// The parts of a request the HTTP layer decodes before a handler sees it, the way cpp-httplib
// decodes them: the path, the query parameters and multipart/form-data bodies.
namespace tessaray::cloud::server::http {

// %XX escapes decoded; with `plus_is_space`, '+' becomes ' ' (query strings and forms).
std::string decode_url(std::string_view text, bool plus_is_space);

// "a=1&b=x%20y" into name/value pairs, both decoded.
void parse_query(std::string_view query, httplib::Params& out);

// The parts of a multipart/form-data body, by field name; nullopt when the Content-Type has no
// boundary or the body is not well formed.
std::optional<httplib::MultipartFormDataMap> parse_multipart(const std::string& content_type,
                                                             std::string_view body);

}  // namespace tessaray::cloud::server::http
