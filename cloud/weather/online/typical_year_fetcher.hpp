// Where a run without a weather file gets its weather: a typical year for the site from PVGIS,
// else a year of NASA POWER's hourly data, each answer kept on disk for the next run at the same
// place. A kept fallback year serves only for a while: after that PVGIS is asked again, so that
// one outage does not decide a place's weather for good. One fetch at a time per place, so runs at one site
// share the first one's answer while a slow service at one site does not hold runs elsewhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/weather/online/http_get.hpp"
#include "cloud/weather/online/year_cache.hpp"
#include "cloud/weather/typical_year_source.hpp"

namespace tessaray::cloud::weather::online {

struct TypicalYearServices {
  std::string pvgis_url;       // base address, e.g. "https://re.jrc.ec.europa.eu/api/v5_3"; empty: off
  std::string nasa_power_url;  // base address, e.g. "https://power.larc.nasa.gov"; empty: off
  std::filesystem::path cache_dir;
  HttpLimits limits;
  // How long a kept year of the fallback service stands in for the main service.
  std::chrono::seconds fallback_lifetime{std::chrono::hours(24)};
};

class TypicalYearFetcher final : public TypicalYearSource {
 public:
  explicit TypicalYearFetcher(TypicalYearServices services)
      : services_(std::move(services)), cache_(services_.cache_dir) {}

  // The series and its source ("pvgis" or "nasa_power"), or why neither service gave one
  // ("PVGIS: …; NASA POWER: …").
  std::expected<FetchedYear, std::string> typical_year(double latitude_deg, double longitude_deg) override;

 private:
  std::shared_ptr<std::mutex> place_lock(const Place& place);

  TypicalYearServices services_;
  YearCache cache_;
  std::mutex locks_mutex_;
  std::map<std::pair<double, double>, std::shared_ptr<std::mutex>> place_locks_;  // by rounded place
};

// A fetcher for the server's settings, or null when both services are off.
std::shared_ptr<TypicalYearSource> typical_year_source(const std::string& pvgis_url,
                                                       const std::string& nasa_power_url,
                                                       const std::filesystem::path& cache_dir);

}  // namespace tessaray::cloud::weather::online
