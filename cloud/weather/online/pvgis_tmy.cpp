/*
 * Builds the request for a typical year at a place and turns the JSON answer into a Series, or
 * into a message saying what is wrong. The reader checks the document from the outside in, then
 * converts the hours in order and stops at the first bad one. A returned series therefore has 8760
 * hours, each with a stamp and five numbers.
 */
#include "cloud/weather/online/pvgis_tmy.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "cloud/weather/csv_text.hpp"

namespace tessaray::cloud::weather::online {

using nlohmann::json;

std::string pvgis_tmy_request(double latitude_deg, double longitude_deg) {
  return fmt::format("/tmy?lat={:.4f}&lon={:.4f}&outputformat=json", latitude_deg, longitude_deg);
}

std::expected<Series, std::string> read_pvgis_tmy_json(std::string_view body) {
  // With exceptions switched off, a syntax error gives a discarded value, which the next line
  // tests.
  const auto doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::unexpected("the PVGIS answer is not JSON");
  // The document is const, and indexing a const object by a missing key is undefined, so
  // contains() comes before each [].
  if (!doc.is_object() || !doc.contains("outputs") || !doc["outputs"].is_object() ||
      !doc["outputs"].contains("tmy_hourly") || !doc["outputs"]["tmy_hourly"].is_array())
    return std::unexpected("the PVGIS answer has no outputs.tmy_hourly list");
  const auto& rows = doc["outputs"]["tmy_hourly"];
  if (rows.size() != 8760)
    return std::unexpected("the PVGIS typical year has " + std::to_string(rows.size()) +
                           " hours instead of 8760");

  Series s;
  s.file_type = "pvgis_tmy";
  s.has_temp = true;
  if (doc.contains("inputs") && doc["inputs"].is_object() && doc["inputs"].contains("location")) {
    const auto& where = doc["inputs"]["location"];
    // The location is optional: a coordinate that is absent or not a number stays empty and does
    // not fail the read.
    auto number = [&](const char* k) -> std::optional<double> {
      if (where.is_object() && where.contains(k) && where[k].is_number()) return where[k].get<double>();
      return std::nullopt;
    };
    s.latitude_deg = number("latitude");
    s.longitude_deg = number("longitude");
    s.elevation_m = number("elevation");
  }
  s.hours.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const auto where = "hour " + std::to_string(i + 1) + " of the PVGIS answer";
    if (!r.is_object()) return std::unexpected(where + " is not an object");
    const auto t = r.contains("time(UTC)") && r["time(UTC)"].is_string()
                       ? text::pvgis_time(r["time(UTC)"].get<std::string>())
                       : std::nullopt;
    if (!t) return std::unexpected(where + " has no time(UTC) as YYYYMMDD:HHMM");
    Hour h;
    h.stamp = *t;
    h.sun_time = static_cast<double>(*t);
    // The pointers lead into this round's h, so it must be filled before push_back copies it. A
    // JSON null is not a number and refuses the whole year.
    const std::array<std::pair<const char*, double*>, 5> values{
        {{"G(h)", &h.ghi}, {"Gb(n)", &h.dni}, {"Gd(h)", &h.dhi}, {"T2m", &h.temp_c}, {"WS10m", &h.wind_m_s}}};
    for (const auto& [name, out] : values) {
      if (!r.contains(name) || !r[name].is_number()) return std::unexpected(where + " has no number " + name);
      *out = r[name].get<double>();
    }
    s.hours.push_back(h);
  }
  return s;
}

}  // namespace tessaray::cloud::weather::online
