/*
 * Splits raw request text into decoded values: query strings into parameters, and multipart bodies
 * into named parts. Both parsers walk string views over the input and copy out only what they
 * keep. The query parser skips pieces it cannot use, while the multipart parser gives up on the
 * whole body at the first malformed piece, so a caller never gets a partial set of parts.
 */
#include "cloud/server/http/request_parts.hpp"

#include <strings.h>

#include "cloud/common/text.hpp"

namespace tessaray::cloud::server::http {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `name="..."` (or name=token) in a header such as Content-Disposition.
std::optional<std::string> attribute(std::string_view header, std::string_view name) {
  std::size_t at = 0;
  while ((at = header.find(name, at)) != std::string_view::npos) {
    // The name must begin the header or follow a space or ';', otherwise looking for "name" would
    // stop inside "filename=".
    const bool starts = at == 0 || header[at - 1] == ' ' || header[at - 1] == ';';
    const auto after = at + name.size();
    if (starts && after < header.size() && header[after] == '=') {
      auto rest = header.substr(after + 1);
      if (!rest.empty() && rest.front() == '"') {
        const auto close = rest.find('"', 1);
        // A quote that is never closed counts as no attribute at all, which makes parse_multipart
        // refuse the body when it happens in the boundary or the field name.
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(1, close - 1));
      }
      return std::string(trim(rest.substr(0, rest.find(';'))));
    }
    at = after;
  }
  return std::nullopt;
}

}  // namespace

std::string decode_url(std::string_view text, bool plus_is_space) {
  return common::percent_decode(text, plus_is_space);
}

void parse_query(std::string_view query, httplib::Params& out) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = trim(query.substr(0, amp));
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first '=' splits, so "a=b=c" gives "a" and "b=c"; "a" alone gives an empty value
    // and "=1" is dropped. Splitting comes before decoding, so an escaped %26 or %3D stays part of
    // the text.
    const auto eq = pair.find('=');
    const auto key = pair.substr(0, eq);
    const auto value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (!key.empty()) out.emplace(decode_url(key, true), decode_url(value, true));
  }
}

std::optional<httplib::MultipartFormDataMap> parse_multipart(const std::string& content_type,
                                                             std::string_view body) {
  const auto boundary = attribute(content_type, "boundary");
  if (!boundary || boundary->empty()) return std::nullopt;
  const std::string dash = "--" + *boundary;
  // The line break before a delimiter belongs to the delimiter, so it is searched for together
  // with it and stays out of the part's content.
  const std::string next = "\r\n" + dash;
  if (!body.starts_with(dash)) return std::nullopt;
  httplib::MultipartFormDataMap parts;
  // From here on, at stands just past a delimiter at the top of each round. With boundary "B" it
  // starts at 3, the length of "--B", and later moves past the 5 bytes of the line break and
  // "--B".
  std::size_t at = dash.size();
  while (true) {
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const auto head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return std::nullopt;
    httplib::MultipartFormData part;
    bool named = false;
    auto head = body.substr(at, head_end - at);
    while (!head.empty()) {
      const auto eol = head.find("\r\n");
      const auto line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto name = trim(line.substr(0, colon));
      const auto value = trim(line.substr(colon + 1));
      // The length is compared first because strncasecmp looks at no more than 19 characters and
      // would accept a longer name with the same start.
      if (name.size() == 19 && strncasecmp(name.data(), "Content-Disposition", 19) == 0) {
        auto field = attribute(value, "name");
        if (!field) return std::nullopt;
        part.name = *field;
        part.filename = attribute(value, "filename").value_or("");
        named = true;
      } else if (name.size() == 12 && strncasecmp(name.data(), "Content-Type", 12) == 0) {
        part.content_type = std::string(value);
      }
    }
    if (!named) return std::nullopt;
    const auto content_start = head_end + 4;
    const auto end = body.find(next, content_start);
    if (end == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, end - content_start));
    // The map is a multimap, so several parts with one field name are all kept.
    parts.emplace(part.name, std::move(part));
    at = end + next.size();
  }
}

}  // namespace tessaray::cloud::server::http
