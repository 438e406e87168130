// The hourly weather files a project can carry, read into one series of hours.
//
// Three kinds are recognised:
//  - "pvgis_tmy": the PVGIS typical-year CSV (latitude/longitude lines, the table of months, then
//    `time(UTC),T2m,RH,G(h),Gb(n),Gd(h),IR(h),WS10m,WD10m,SP`, 8760 rows, a legend after them);
//  - "pvgis_seriescalc": the PVGIS hourly series (metadata lines, then
//    `time,Gb(i),Gd(i),Gr(i),H_sun,T2m,WS10m,Int` or `time,G(i),H_sun,T2m,WS10m,Int`, times as
//    YYYYMMDD:HHMM with minutes 00, 10 or 11, a legend after the rows);
//  - "generic": a header naming a time column and a GHI column, optionally DNI, DHI, GTI (POA),
//    temperature and wind (the spellings are listed in generic_columns.cpp), separated by commas,
//    semicolons or tabs.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::cloud::weather {

inline constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// One hour of weather. Irradiances in W/m², NaN when the file does not have them.
struct Hour {
  // The instant, in Unix seconds (UTC), at which the sun is to be placed for this hour: PVGIS
  // values are satellite samples at their stamped time; a generic row is the mean over the hour
  // that begins at its stamp, so its instant is half past.
  double sun_time = 0;
  std::int64_t stamp = 0;  // the row's own time, Unix seconds (UTC)
  double ghi = 0;
  double dni = missing;
  double dhi = missing;
  double gti = missing;  // on the file's plane, when it has one
  double temp_c = missing;
  double wind_m_s = missing;
};

struct Series {
  std::string file_type;  // "generic", "pvgis_seriescalc" or "pvgis_tmy"
  std::optional<double> latitude_deg, longitude_deg, elevation_m;
  std::vector<Hour> hours;
  bool has_gti = false;
  bool has_temp = false;
};

// A file that is not a weather file of a known kind, or has malformed rows (each with its
// 1-based line number).
struct ReadError {
  std::string message;
  struct Row {
    int line;
    std::string problem;
  };
  std::vector<Row> rows;
};

std::expected<Series, ReadError> read_weather_csv(std::string_view text);

// The figures a project's weather record shows.
struct Summary {
  std::int64_t n_hours = 0;
  bool has_gti = false;
  bool has_temp = false;
  double annual_ghi_kwh_m2 = 0;             // Σ hourly GHI (Wh/m²) ÷ 1000 per year of data
  std::optional<double> annual_gti_kwh_m2;  // likewise for GTI, when the file has it
  std::optional<double> annual_avg_temp_c;  // mean of the hourly temperatures
};

Summary summarize(const Series& series);

}  // namespace tessaray::cloud::weather
