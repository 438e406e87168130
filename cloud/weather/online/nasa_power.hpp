// NASA POWER's hourly point data, the fallback when PVGIS cannot answer: one calendar year of
// GHI, DNI, DHI, air temperature and wind at 10 m, asked for in UTC. The answer is GeoJSON with
// `properties.parameter.{NAME}` objects keyed by YYYYMMDDHH and `header.fill_value` for missing
// values. Each value is the mean of the hour that begins at its key, so its sun is placed at half
// past, as for a generic weather file.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::weather::online {

// The year to ask for: the last calendar year that is surely in the archive (the previous one
// from April on, else the one before; the service's data reach to within a few months of today).
int nasa_power_year(std::chrono::system_clock::time_point now);

// Path and query under the service's base address ("https://power.larc.nasa.gov").
std::string nasa_power_request(double latitude_deg, double longitude_deg, int year);

// The year as a series of kind "nasa_power"; or what is wrong with the answer. Hours without GHI
// (the fill value) count as dark when they are at most 1 % of the year; more refuse the answer.
std::expected<Series, std::string> read_nasa_power_json(std::string_view body);

}  // namespace tessaray::cloud::weather::online
