// Typical years fetched before, kept on disk so that later runs at the same site need no
// service: the service's answer as it came, one file per service and place, the place rounded
// to 0.01° (about a kilometre, finer than either service's grid).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::weather::online {

struct Place {
  double latitude_deg = 0;
  double longitude_deg = 0;
};

// The place as the cache and the requests use it: each coordinate rounded to 0.01°.
Place rounded(Place p);

class YearCache {
 public:
  explicit YearCache(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The stored answer of `source` ("pvgis" or "nasa_power") for the rounded place.
  std::optional<std::string> find(const Place& p, std::string_view source) const;
  // Stores an answer (written whole to a temporary file, then renamed); false when it could not.
  bool store(const Place& p, std::string_view source, std::string_view body) const;
  // How long ago the answer of `source` was stored; empty when there is none.
  std::optional<std::chrono::seconds> age(const Place& p, std::string_view source) const;
  // Forgets an answer that turned out unreadable.
  void forget(const Place& p, std::string_view source) const;

  std::filesystem::path file(const Place& p, std::string_view source) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace tessaray::cloud::weather::online
