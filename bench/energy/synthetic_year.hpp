// A synthetic hourly weather year for the benchmarks: a clear sky dimmed by passing cloud, with
// GHI only (so the beam/diffuse split runs too), a daily temperature swing and a steady wind.
#pragma once

#include <cmath>

#include "cloud/solar/solar_position.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace tessaray::bench {

inline cloud::weather::Series synthetic_year(double lat, double lon) {
  cloud::weather::Series s;
  s.file_type = "generic";
  s.has_temp = true;
  for (int h = 0; h < 8760; ++h) {
    cloud::weather::Hour hour;
    hour.stamp = 1672531200 + static_cast<std::int64_t>(h) * 3600;
    hour.sun_time = static_cast<double>(hour.stamp) + 1800;
    const double cz = std::cos(cloud::solar::sun_position(hour.sun_time, {lat, lon}).zenith_deg * M_PI / 180);
    hour.ghi =
        cz > 0 ? 1098 * cz * std::exp(-0.057 / cz) * (0.55 + 0.45 * std::sin(h * 0.37) * std::sin(h * 0.37))
               : 0;
    hour.temp_c = 22 + 8 * std::sin((h % 24 - 9) * M_PI / 12);
    hour.wind_m_s = 2.5;
    s.hours.push_back(hour);
  }
  return s;
}

}  // namespace tessaray::bench
