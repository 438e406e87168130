/*
 * Shapes what is kept about a weather file: its JSON record and a presentable file name.
 */
#include "cloud/weather/records.hpp"

#include <cmath>

#include "cloud/common/text.hpp"

namespace tessaray::cloud::weather {
namespace {

// JSON has no NaN or infinity, so these become null just like an empty value.
nlohmann::json opt(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json weather_record(const StoredFile& f, const std::string& file_type, const Summary& s) {
  return {{"blobUrl", f.blob_url},
          {"fileName", f.file_name},
          {"sha256", f.sha256},
          {"fileSize", f.file_size},
          {"parsedAt", f.parsed_at},
          {"nHours", s.n_hours},
          {"hasGti", s.has_gti},
          {"hasTemp", s.has_temp},
          {"annualGhiKwhM2", std::isfinite(s.annual_ghi_kwh_m2) ? s.annual_ghi_kwh_m2 : 0.0},
          {"annualGtiKwhM2", opt(s.annual_gti_kwh_m2)},
          {"annualAvgTempC", opt(s.annual_avg_temp_c)},
          {"fileType", file_type}};
}

std::string clean_file_name(std::string_view name) {
  // Both separators count, whatever system the name comes from: "C:\data\site.csv" becomes
  // "site.csv".
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto out = common::without_control_characters(name, name.size());
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Cut at 200 code points without splitting one.
  std::size_t points = 0, i = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The loop stops on the
  // first byte of the 201st code point, so the resize keeps 200 whole ones.
  for (; i < out.size(); ++i)
    if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 && ++points > 200) break;
  out.resize(i);
  if (out.empty() || !common::utf8_length(out)) return "weather.csv";
  return out;
}

}  // namespace tessaray::cloud::weather
