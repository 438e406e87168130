// The PVGIS typical meteorological year: the request for a place and the reading of its JSON
// answer (`outputs.tmy_hourly`, 8760 objects with `time(UTC)` as YYYYMMDD:HHMM, `G(h)`, `Gb(n)`,
// `Gd(h)`, `T2m`, `WS10m`; the place in `inputs.location`).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::weather::online {

// Path and query under the service's base address ("…/api/v5_3").
std::string pvgis_tmy_request(double latitude_deg, double longitude_deg);

// The year as a series of kind "pvgis_tmy", each value at its stamp as in the PVGIS TMY file; or
// what is wrong with the answer.
std::expected<Series, std::string> read_pvgis_tmy_json(std::string_view body);

}  // namespace tessaray::cloud::weather::online
