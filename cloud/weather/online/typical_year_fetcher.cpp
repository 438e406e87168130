/*
 * Finds a year of weather by going through the same ordered list of services twice, first in the
 * disk cache and then over HTTP. The place is rounded before anything else, so the lock, the cache
 * files and the requests agree on it. The place's lock is held from the cache lookup until the
 * answer is stored, which lets a waiting caller find that answer instead of fetching again. An
 * expired fallback year is set aside in the first pass and returned only when the second brings
 * nothing.
 */
#include "cloud/weather/online/typical_year_fetcher.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <optional>

#include "cloud/weather/online/nasa_power.hpp"
#include "cloud/weather/online/pvgis_tmy.hpp"

namespace tessaray::cloud::weather::online {
namespace {

// The order in the array is the order of preference. The same read function serves stored and
// fresh answers, and base_url points into the fetcher's own settings.
struct Service {
  const char* source;  // the result's irradiance_source and the cache's name for it
  const char* name;    // for messages
  const std::string* base_url;
  std::string request;
  std::expected<Series, std::string> (*read)(std::string_view);
};

}  // namespace

std::shared_ptr<std::mutex> TypicalYearFetcher::place_lock(const Place& place) {
  std::lock_guard guard(locks_mutex_);
  auto& lock = place_locks_[{place.latitude_deg, place.longitude_deg}];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

std::expected<FetchedYear, std::string> TypicalYearFetcher::typical_year(double latitude_deg,
                                                                         double longitude_deg) {
  const auto place = rounded({latitude_deg, longitude_deg});
  const std::array<Service, 2> services{{
      {"pvgis", "PVGIS", &services_.pvgis_url, pvgis_tmy_request(place.latitude_deg, place.longitude_deg),
       &read_pvgis_tmy_json},
      {"nasa_power", "NASA POWER", &services_.nasa_power_url,
       nasa_power_request(place.latitude_deg, place.longitude_deg,
                          nasa_power_year(std::chrono::system_clock::now())),
       &read_nasa_power_json},
  }};
  const auto lock_of_place = place_lock(place);
  std::lock_guard lock(*lock_of_place);

  // The first service that is configured is the main one; a kept year of a later one (asked
  // when the main one failed) expires, and stays only as the last resort.
  const Service* main_service = nullptr;
  for (const auto& s : services)
    if (!main_service && !s.base_url->empty()) main_service = &s;
  std::optional<FetchedYear> expired;
  for (const auto& s : services) {
    // The cache is searched for a service that is switched off too.
    const auto body = cache_.find(place, s.source);
    if (!body) continue;
    auto series = s.read(*body);
    if (!series) {
      spdlog::warn("weather: the stored {} year for {:.2f}, {:.2f} is unreadable and is dropped", s.name,
                   place.latitude_deg, place.longitude_deg);
      cache_.forget(place, s.source);
      continue;
    }
    const auto age = cache_.age(place, s.source);
    // With a lifetime of 24 hours, a fallback year kept for 23 hours is returned here and one of
    // 25 hours is set aside. An unknown age counts as expired.
    if (main_service && &s != main_service && (!age || *age >= services_.fallback_lifetime)) {
      if (!expired) expired = FetchedYear{std::move(*series), s.source};
      continue;
    }
    return FetchedYear{std::move(*series), s.source};
  }

  std::string reasons;
  for (const auto& s : services) {
    if (!reasons.empty()) reasons += "; ";
    if (s.base_url->empty()) {
      reasons += std::string(s.name) + ": not configured";
      continue;
    }
    const auto started = std::chrono::steady_clock::now();
    auto body = http_get(*s.base_url, s.request, services_.limits);
    // A failed request and an unreadable answer end in the same error, so both add a reason and
    // move on to the next service.
    auto series = body ? s.read(*body) : std::expected<Series, std::string>(std::unexpected(body.error()));
    if (!series) {
      spdlog::warn("weather: {} gave no year for {:.2f}, {:.2f}: {}", s.name, place.latitude_deg,
                   place.longitude_deg, series.error());
      reasons += std::string(s.name) + ": " + series.error();
      continue;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    spdlog::info("weather: {} year for {:.2f}, {:.2f} fetched ({} bytes, {} ms)", s.name, place.latitude_deg,
                 place.longitude_deg, body->size(), ms);
    // Only an answer that was read successfully is stored, and a failed store does not cost the
    // caller the year.
    if (!cache_.store(place, s.source, *body))
      spdlog::warn("weather: the {} year could not be kept in {}", s.name, services_.cache_dir.string());
    return FetchedYear{std::move(*series), s.source};
  }
  if (expired) {
    spdlog::warn("weather: no service answered for {:.2f}, {:.2f}; the kept {} year is used again ({})",
                 place.latitude_deg, place.longitude_deg, expired->source, reasons);
    return std::move(*expired);
  }
  return std::unexpected(reasons);
}

std::shared_ptr<TypicalYearSource> typical_year_source(const std::string& pvgis_url,
                                                       const std::string& nasa_power_url,
                                                       const std::filesystem::path& cache_dir) {
  if (pvgis_url.empty() && nasa_power_url.empty()) return nullptr;
  return std::make_shared<TypicalYearFetcher>(TypicalYearServices{pvgis_url, nasa_power_url, cache_dir, {}});
}

}  // namespace tessaray::cloud::weather::online
