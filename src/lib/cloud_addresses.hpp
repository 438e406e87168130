// The cloud's addresses the program talks to: the build's, or those of another cloud named at
// start (TESSARAY_CLOUD_URL), so development and tests can run a cloud on any port.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::lib {

struct CloudAddresses {
  std::string api_base_url;     // the API, no trailing slash
  std::string idp_base_url;     // the identity provider, no trailing slash
  std::string public_site_url;  // public share pages
  std::string update_endpoint;  // the updater's default manifest address
};

// The addresses of settings/tessaray.json.
CloudAddresses built_cloud_addresses();

// `built` with the cloud at `base_url` instead: the API and the identity provider move there;
// the update endpoint and the public site move too when they were on the built API's address.
// `base_url` must be an https address or an http address of a loopback host, with no path, query
// or fragment, and one `allow_list` lets the HTTP service reach; else the error says why.
std::expected<CloudAddresses, std::string> with_cloud_at(const CloudAddresses& built,
                                                         std::string_view base_url,
                                                         const std::vector<std::string>& allow_list);

}  // namespace tessaray::lib
