/*
 * Keeps service answers as plain files whose modification time is the only record of when they
 * were stored. File-system errors come back as an empty result or false, and forget() ignores
 * them.
 */
#include "cloud/weather/online/year_cache.hpp"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace tessaray::cloud::weather::online {
namespace fs = std::filesystem;

Place rounded(Place p) {
  // + 0.0 turns a rounded -0.0 into 0.0, so both name the same file.
  return {std::round(p.latitude_deg * 100) / 100 + 0.0, std::round(p.longitude_deg * 100) / 100 + 0.0};
}

fs::path YearCache::file(const Place& p, std::string_view source) const {
  // Rounding here lets callers pass a raw place: 26.20312, 73.09876 gives 26.20_73.10.pvgis.json.
  const auto r = rounded(p);
  return dir_ / fmt::format("{:.2f}_{:.2f}.{}.json", r.latitude_deg, r.longitude_deg, source);
}

std::optional<std::string> YearCache::find(const Place& p, std::string_view source) const {
  std::ifstream in(file(p, source), std::ios::binary);
  if (!in) return std::nullopt;
  std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return body;
}

bool YearCache::store(const Place& p, std::string_view source, std::string_view body) const {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return false;
  const auto target = file(p, source);
  // The temporary file lies beside the target, so the rename stays within one directory, and its
  // random suffix keeps writers at the same place apart.
  auto temp = target;
  temp += fmt::format(".{}.tmp", std::random_device{}());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    // Flushing brings out a failed open or a full disk now, before a cut-off file could replace a
    // good one.
    if (!out.flush()) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (!ec) return true;
  fs::remove(temp, ec);
  return false;
}

std::optional<std::chrono::seconds> YearCache::age(const Place& p, std::string_view source) const {
  std::error_code ec;
  const auto stored = fs::last_write_time(file(p, source), ec);
  if (ec) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - stored);
}

void YearCache::forget(const Place& p, std::string_view source) const {
  std::error_code ec;
  fs::remove(file(p, source), ec);
}

}  // namespace tessaray::cloud::weather::online
