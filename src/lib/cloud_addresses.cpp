/*
 * Supplies the addresses compiled into the build and derives a set for another cloud from them.
 * with_cloud_at() first puts the given address through a row of checks, each with its own error
 * text, and only then copies the built set and replaces what has to move.
 */
#include "lib/cloud_addresses.hpp"

#include "platform/permissions.hpp"
#include "tessaray/settings.hpp"

namespace tessaray::lib {

namespace {

// `address` moved from `from` to `to` when it starts with `from` (the whole address, or followed
// by a path); else unchanged.
std::string moved(const std::string& address, std::string_view from, std::string_view to) {
  if (address == from) return std::string(to);
  // The slash test stops a longer port or host name from matching: when `from` ends in ":80", an
  // address that goes on with ":8080/x" stays as it is.
  if (address.starts_with(from) && address.size() > from.size() && address[from.size()] == '/')
    return std::string(to) + address.substr(from.size());
  return address;
}

}  // namespace

CloudAddresses built_cloud_addresses() {
  return {std::string(settings::api_base_url), std::string(settings::idp_base_url),
          std::string(settings::public_site_url), std::string(settings::update_endpoint)};
}

std::expected<CloudAddresses, std::string> with_cloud_at(const CloudAddresses& built,
                                                         std::string_view base_url,
                                                         const std::vector<std::string>& allow_list) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected("the cloud address \"" + std::string(base_url) + "\" " + std::string(why));
  };
  std::string_view trimmed = base_url;
  // One trailing slash is forgiven, so the stored base has none. A second one counts as a path and
  // is refused.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  if (trimmed.ends_with('/')) return refuse("has a path; give only scheme, host and port");
  if (trimmed.find_first_of("?#") != std::string_view::npos) return refuse("has a query or fragment");
  auto url = platform::parse_url(trimmed);
  if (!url) return refuse("is not an absolute http or https address");
  // An address without a path parses to the target "/".
  if (url->target != "/") return refuse("has a path; give only scheme, host and port");
  if (!platform::https_or_local_http(trimmed))
    return refuse("is plain http to another computer; use https, or http to 127.0.0.1 or localhost");
  if (!platform::HttpAllowList(allow_list).allows(*url))
    return refuse("is not on the HTTP allow-list of the build");

  CloudAddresses out = built;
  out.api_base_url = std::string(trimmed);
  out.idp_base_url = std::string(trimmed);
  // Compares with `built`, because out.api_base_url already holds the new address.
  out.update_endpoint = moved(built.update_endpoint, built.api_base_url, trimmed);
  out.public_site_url = moved(built.public_site_url, built.api_base_url, trimmed);
  return out;
}

}  // namespace tessaray::lib
