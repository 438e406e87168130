/*
 * Chooses one weather series for the run, hands it with the plots to the energy model, and writes
 * the outcome as a JSON object and then a CSV. A weather file that yields nothing falls through to
 * the fetcher, while a failure from there on ends the step with an empty optional. Only the CSV
 * may fail without losing the result.
 */
#include "cloud/energy/run_energy.hpp"

#include <spdlog/spdlog.h>

namespace tessaray::cloud::energy {
namespace {

constexpr auto location = blob::projects_location;

struct RunWeather {
  weather::Series series;
  std::string source;
};

std::optional<RunWeather> file_weather(blob::ObjectStore& objects, const nlohmann::json& energy,
                                       const std::string& run_id) {
  if (!energy.contains("weather_csv_blob_url") || !energy["weather_csv_blob_url"].is_string())
    return std::nullopt;
  // An unparsable reference and an absent object both leave the bytes empty and share the warning
  // below.
  const auto object = objects.parse_reference(energy["weather_csv_blob_url"].get<std::string>());
  auto bytes = object ? objects.read_all(object->first, object->second) : std::nullopt;
  if (!bytes) {
    spdlog::warn("run {}: its weather file is missing", run_id);
    return std::nullopt;
  }
  auto series = weather::read_weather_csv(*bytes);
  if (!series) {
    spdlog::warn("run {}: its weather file cannot be read: {}", run_id, series.error().message);
    return std::nullopt;
  }
  return RunWeather{std::move(*series), "manual"};
}

}  // namespace

std::optional<StoredEnergy> store_run_energy(blob::ObjectStore& objects, const std::string& prefix,
                                             const nlohmann::json& params,
                                             const std::vector<PlotInput>& plots, TypicalYearSource* fetcher,
                                             const std::string& run_id) {
  try {
    // A missing or non-object section becomes an empty object, because value() throws on other
    // JSON types.
    const auto energy = params.is_object() && params.contains("energy") && params["energy"].is_object()
                            ? params["energy"]
                            : nlohmann::json::object();
    std::optional<RunWeather> w;
    // A weather_source that is present but not a string makes value() throw, which the catch below
    // turns into no result.
    if (energy.value("weather_source", "pvgis_api") == "pvgis_file")
      w = file_weather(objects, energy, run_id);
    if (!w && fetcher) {
      // The site: the middle of the first plot with coordinates.
      for (const auto& p : plots) {
        if (!p.boundary || !p.boundary->contains("coords")) continue;
        double lat = 0, lon = 0;
        int n = 0;
        for (const auto& c : (*p.boundary)["coords"])
          if (c.is_array() && c.size() >= 2 && c[0].is_number() && c[1].is_number()) {
            // Coordinates are [lon, lat]. The site is the mean of the vertices: longitudes 0,
            // 0.01, 0.01, 0 give 0.005.
            lon += c[0].get<double>();
            lat += c[1].get<double>();
            ++n;
          }
        // Without a usable point the next plot is tried, which also avoids dividing by zero.
        if (n == 0) continue;
        auto year = fetcher->typical_year(lat / n, lon / n);
        // A failed fetch ends the step; later plots are not tried.
        if (!year) {
          spdlog::warn("run {}: no weather for the site at {:.4f}, {:.4f}, so no energy result ({})", run_id,
                       lat / n, lon / n, year.error());
          return std::nullopt;
        }
        w = RunWeather{std::move(year->series), year->source};
        break;
      }
    }
    if (!w) {
      spdlog::info("run {}: no weather, so no energy result", run_id);
      return std::nullopt;
    }
    auto out = run_energy_step({&params, plots, &w->series, w->source});
    if (!out) {
      spdlog::warn("run {}: no energy result: {}", run_id, out.error());
      return std::nullopt;
    }
    // The names are appended as they are, so the prefix must already end in its separator.
    const auto result_key = prefix + energy_result_name;
    const auto csv_key = prefix + energy_csv_name;
    // Invalid UTF-8 is replaced rather than thrown on, so one bad name doesn't cost the run its
    // result.
    const auto text = out->result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!objects.put_bytes(location, result_key, "application/json", text)) {
      spdlog::error("run {}: the energy result could not be stored", run_id);
      return std::nullopt;
    }
    // Stays null if the CSV write fails, and the result is still returned.
    nlohmann::json csv_export = nullptr;
    if (objects.put_bytes(location, csv_key, "text/csv", out->quarter_hour_csv))
      csv_export = {{"kind", energy_csv_kind},
                    {"key", csv_key},
                    {"contentType", "text/csv"},
                    {"sizeBytes", out->quarter_hour_csv.size()}};
    else
      spdlog::error("run {}: the 15-minute energy CSV could not be stored", run_id);
    return StoredEnergy{result_key, std::move(out->result), std::move(csv_export)};
  } catch (const std::exception& e) {
    spdlog::error("run {}: the energy step failed: {}", run_id, e.what());
    return std::nullopt;
  }
}

}  // namespace tessaray::cloud::energy
