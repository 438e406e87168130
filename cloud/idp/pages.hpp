#pragma once
#include <map>
#include <string>

namespace tessaray::cloud::idp {

// The provider's own pages. `oauth` holds the validated authorization parameters that the
// forms carry on as hidden fields; texts are escaped here.
std::string sign_in_page(const std::map<std::string, std::string>& oauth, const std::string& email,
                         const std::string& error, const std::string& sign_up_href);
std::string sign_up_page(const std::map<std::string, std::string>& oauth, const std::string& name,
                         const std::string& email, const std::string& error, const std::string& sign_in_href);
std::string error_page(const std::string& title, const std::string& message);

}  // namespace tessaray::cloud::idp
