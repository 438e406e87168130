// Where the sun is: the NREL Solar Position Algorithm (I. Reda and A. Andreas, "Solar Position
// Algorithm for Solar Radiation Applications", NREL/TP-560-34302, 2004), with the topocentric
// correction and atmospheric refraction. Its stated uncertainty is ±0.0003° from year -2000 to
// 6000.
#pragma once

#include <cstdint>

namespace tessaray::cloud::solar {

struct Observer {
  double latitude_deg = 0;   // north positive
  double longitude_deg = 0;  // east positive
  double elevation_m = 0;
  double pressure_mbar = 1013.25;  // for refraction
  double temperature_c = 12;       // for refraction
  double delta_t_s = 69;           // TT - UT1; about 69 s in the 2020s
};

struct SunPosition {
  double zenith_deg;       // topocentric, refraction-corrected
  double azimuth_deg;      // from north, eastward (0 to 360)
  double elevation_deg;    // 90 - zenith
  double earth_sun_au;     // Earth-sun distance, astronomical units
  double declination_deg;  // topocentric
};

// The sun at an instant given as Unix seconds (UTC) with a fraction.
SunPosition sun_position(double unix_seconds, const Observer& where);

}  // namespace tessaray::cloud::solar
