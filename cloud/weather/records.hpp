#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::weather {

struct StoredFile {
  std::string blob_url;
  std::string file_name;
  std::string sha256;
  std::int64_t file_size = 0;
  std::string parsed_at;
};

// The WeatherCsv record of a stored file.
nlohmann::json weather_record(const StoredFile& file, const std::string& file_type, const Summary& summary);

// The name a file is known by: its last path segment, without control characters, at most 200
// characters; "weather.csv" when nothing is left.
std::string clean_file_name(std::string_view name);

}  // namespace tessaray::cloud::weather
