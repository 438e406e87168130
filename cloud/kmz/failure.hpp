// Building the two kinds of refusal of the site-file reader.
#pragma once

#include <string>

#include "cloud/kmz/kmz.hpp"

namespace tessaray::cloud::kmz {

inline constexpr const char* kInvalidKmz = "INVALID_KMZ";
inline constexpr const char* kValidationFailed = "KMZ_VALIDATION_FAILED";

// A file that cannot be read as a KMZ or KML; `reason` is a short machine text (see kmz.hpp).
inline Failure invalid(std::string reason, std::string message) {
  return Failure{kInvalidKmz, std::move(message), nlohmann::json{{"reason", std::move(reason)}}};
}

}  // namespace tessaray::cloud::kmz
