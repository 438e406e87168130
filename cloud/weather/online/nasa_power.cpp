/*
 * Chooses a year, writes the request for it, and turns the JSON answer into a series of hours. The
 * reader first checks the shape of the answer, then walks the GHI object, whose keys set the
 * hours, and looks up the other quantities by the same key. The answer is refused when hours are
 * skipped, when they are fewer than a year, or when too many lack GHI; gaps in the other
 * quantities are kept as missing. The names below serve both request and reader, so the two cannot
 * drift apart.
 */
#include "cloud/weather/online/nasa_power.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cloud/weather/csv_text.hpp"

namespace tessaray::cloud::weather::online {
namespace {

using nlohmann::json;

constexpr const char* ghi_name = "ALLSKY_SFC_SW_DWN";
constexpr const char* dni_name = "ALLSKY_SFC_SW_DNI";
constexpr const char* dhi_name = "ALLSKY_SFC_SW_DIFF";
constexpr const char* temp_name = "T2M";
constexpr const char* wind_name = "WS10M";

// "YYYYMMDDHH" as Unix seconds (UTC).
std::optional<std::int64_t> hour_key(const std::string& k) {
  // Length and digits are checked first, so the conversions below cannot throw.
  if (k.size() != 10) return std::nullopt;
  for (char c : k)
    if (c < '0' || c > '9') return std::nullopt;
  const int y = std::stoi(k.substr(0, 4)), mo = std::stoi(k.substr(4, 2)), d = std::stoi(k.substr(6, 2)),
            h = std::stoi(k.substr(8, 2));
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23) return std::nullopt;
  // "1970010203" is one day and three hours: 86400 + 10800 = 97200.
  return text::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600;
}

}  // namespace

int nasa_power_year(std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
  const int year = static_cast<int>(today.year());
  // In March 2025 this gives 2023, from April 2025 on 2024.
  return static_cast<unsigned>(today.month()) >= 4 ? year - 1 : year - 2;
}

std::string nasa_power_request(double latitude_deg, double longitude_deg, int year) {
  return fmt::format(
      "/api/temporal/hourly/point?parameters={},{},{},{},{}&community=RE&longitude={:.4f}&latitude={:.4f}"
      "&start={}0101&end={}1231&format=JSON&time-standard=UTC",
      ghi_name, dni_name, dhi_name, temp_name, wind_name, longitude_deg, latitude_deg, year, year);
}

std::expected<Series, std::string> read_nasa_power_json(std::string_view body) {
  // With exceptions off, a parse error yields a discarded value instead of a throw.
  const auto doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::unexpected("the NASA POWER answer is not JSON");
  const json* parameters = nullptr;
  // Each level is tested before it is entered, because operator[] on a constant JSON object
  // requires the key to exist.
  if (doc.is_object() && doc.contains("properties") && doc["properties"].is_object() &&
      doc["properties"].contains("parameter") && doc["properties"]["parameter"].is_object())
    parameters = &doc["properties"]["parameter"];
  // Only GHI is required; the other quantities may be absent altogether.
  if (!parameters || !parameters->contains(ghi_name) || !(*parameters)[ghi_name].is_object())
    return std::unexpected(std::string("the NASA POWER answer has no properties.parameter.") + ghi_name);
  double fill = -999;
  if (doc.contains("header") && doc["header"].is_object() && doc["header"].contains("fill_value") &&
      doc["header"]["fill_value"].is_number())
    fill = doc["header"]["fill_value"].get<double>();

  Series s;
  s.file_type = "nasa_power";
  if (doc.contains("geometry") && doc["geometry"].is_object() && doc["geometry"].contains("coordinates")) {
    const auto& c = doc["geometry"]["coordinates"];
    if (c.is_array() && c.size() >= 2 && c[0].is_number() && c[1].is_number()) {
      // GeoJSON order: longitude, latitude, then elevation if given.
      s.longitude_deg = c[0].get<double>();
      s.latitude_deg = c[1].get<double>();
      if (c.size() >= 3 && c[2].is_number()) s.elevation_m = c[2].get<double>();
    }
  }

  // A value of one quantity at one hour, NaN when missing or the fill value.
  auto value = [&](const char* name, const std::string& key) {
    if (!parameters->contains(name)) return missing;
    const auto& series = (*parameters)[name];
    if (!series.is_object() || !series.contains(key) || !series[key].is_number()) return missing;
    const double v = series[key].get<double>();
    return v == fill ? missing : v;
  };

  const auto& ghi = (*parameters)[ghi_name];  // keys in order: YYYYMMDDHH sorts as time does
  std::size_t dark = 0;
  std::optional<std::int64_t> previous;
  std::string previous_key;
  for (const auto& [key, v] : ghi.items()) {
    const auto stamp = hour_key(key);
    if (!stamp)
      return std::unexpected("the NASA POWER answer has an hour \"" + key + "\" that is not YYYYMMDDHH");
    // Also refuses a repeated hour, as the step must be exactly 3600 s.
    if (previous && *stamp - *previous != 3600)
      return std::unexpected("the NASA POWER answer skips from hour \"" + previous_key + "\" to \"" + key +
                             "\"");
    previous = stamp;
    previous_key = key;
    Hour h;
    h.stamp = *stamp;
    // Half an hour after the stamp, the middle of the hour the value is averaged over.
    h.sun_time = static_cast<double>(*stamp) + 1800.0;
    h.ghi = value(ghi_name, key);
    // Counted before it becomes 0, since afterwards a lacking value looks like night.
    if (!std::isfinite(h.ghi)) {
      ++dark;
      h.ghi = 0;
    }
    h.dni = value(dni_name, key);
    h.dhi = value(dhi_name, key);
    h.temp_c = value(temp_name, key);
    h.wind_m_s = value(wind_name, key);
    if (std::isfinite(h.temp_c)) s.has_temp = true;
    s.hours.push_back(h);
  }
  // 365 * 24 hours; a leap year's 8784 pass as well.
  if (s.hours.size() < 8760)
    return std::unexpected("the NASA POWER answer has " + std::to_string(s.hours.size()) +
                           " hours, less than a year");
  // Multiplying avoids the rounding of a division: of 8760 hours, 87 may lack GHI (8700), but 88
  // (8800) are too many.
  if (dark * 100 > s.hours.size())
    return std::unexpected("the NASA POWER answer lacks GHI for " + std::to_string(dark) + " hours");
  return s;
}

}  // namespace tessaray::cloud::weather::online
