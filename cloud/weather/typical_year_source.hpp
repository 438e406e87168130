// Where a run without a weather file gets a typical year for its site. The online services
// (cloud/weather/online) implement it; the energy step asks it.
#pragma once

#include <expected>
#include <string>

#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::weather {

// A typical weather year for a place, with the source it came from ("pvgis" or "nasa_power").
struct FetchedYear {
  Series series;
  std::string source;
};

// Fetches typical years (the PVGIS service, NASA POWER as the fallback); the weather module
// provides one when the server is configured with their addresses. Fails with a message that
// says why no service gave a year.
class TypicalYearSource {
 public:
  virtual ~TypicalYearSource() = default;
  virtual std::expected<FetchedYear, std::string> typical_year(double latitude_deg, double longitude_deg) = 0;
};

}  // namespace tessaray::cloud::weather
