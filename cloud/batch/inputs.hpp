// The input files of the command-line layouts (`tessaray-cloud layout`, `tessaray-cloud sweep`),
// each read with a size limit and checked as the service checks an upload; errors name the file
// and say what is wrong with it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::batch {

// A year of hourly rows with a dozen columns stays far below this.
inline constexpr std::uintmax_t max_weather_bytes = 64u << 20;

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uintmax_t limit);

// The site's plots (its `boundaries`), checked; the error lists every failed check.
std::expected<nlohmann::json, std::string> read_site(const std::filesystem::path& kmz);

// A parameter file as written (a JSON object, not yet checked).
std::expected<nlohmann::json, std::string> read_params_file(const std::filesystem::path& path);

// Checks layout parameters; the error names the member from the root ("params.module.length ...").
std::expected<nlohmann::json, std::string> check_params(const nlohmann::json& raw);

// A weather file; the error lists its malformed rows.
std::expected<weather::Series, std::string> read_weather(const std::filesystem::path& path);

// Writes a file whole; throws std::runtime_error naming it when it cannot.
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace tessaray::cloud::batch
