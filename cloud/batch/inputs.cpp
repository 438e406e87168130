/*
 * Turns the paths of a command line into checked values. The readers all load their bytes through
 * read_file and answer with either the value or a message that begins with the path. check_params
 * works on JSON that is already in memory, so its message names only the member and the caller
 * adds the file. write_text is the one that throws instead of returning an error.
 */
#include "cloud/batch/inputs.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "cloud/kmz/kmz.hpp"
#include "cloud/layout/params.hpp"

namespace tessaray::cloud::batch {

namespace fs = std::filesystem;
using nlohmann::json;

std::expected<std::string, std::string> read_file(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  // The size is asked before the file is opened, so one above the limit is never loaded. A file of
  // exactly the limit passes.
  const auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected(path.string() + ": " + ec.message());
  if (size > limit) return std::unexpected(fmt::format("{}: larger than {} bytes", path.string(), limit));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(path.string() + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::expected<json, std::string> read_site(const fs::path& kmz) {
  const auto bytes = read_file(kmz, kmz::kMaxFileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  const auto site = kmz::parse_and_validate(std::as_bytes(std::span(bytes->data(), bytes->size())));
  if (!site) {
    std::string message = kmz.string() + ": " + site.error().code + ": " + site.error().message;
    // The single-line error comes first, then each failed check on an indented line, if the
    // details list them.
    if (site.error().details.contains("failures"))
      for (const json& f : site.error().details["failures"])
        message += "\n  " + f.value("code", "") + ": " + f.value("message", "");
    return std::unexpected(message);
  }
  return (*site)["boundaries"];
}

std::expected<json, std::string> read_params_file(const fs::path& path) {
  const auto text = read_file(path, 1 << 20);
  if (!text) return std::unexpected(text.error());
  // With exceptions turned off, bad text gives a discarded value. Valid JSON that is an array or a
  // plain value is refused as well.
  json raw = json::parse(*text, nullptr, false);
  if (raw.is_discarded() || !raw.is_object())
    return std::unexpected(path.string() + ": not a JSON object of layout parameters");
  return raw;
}

std::expected<json, std::string> check_params(const json& raw) {
  auto params = layout::normalize_params(raw);
  if (!params) {
    // A reason about the whole object already starts with "params ". Any other starts with the
    // member, so "module.length ..." becomes "params.module.length ...".
    const std::string& why = params.error();
    return std::unexpected(why.starts_with("params ") ? why : "params." + why);
  }
  return std::move(*params);
}

std::expected<weather::Series, std::string> read_weather(const fs::path& path) {
  const auto text = read_file(path, max_weather_bytes);
  if (!text) return std::unexpected(text.error());
  auto series = weather::read_weather_csv(*text);
  if (!series) {
    std::string message = path.string() + ": " + series.error().message;
    for (const auto& row : series.error().rows)
      message += fmt::format("\n  line {}: {}", row.line, row.problem);
    return std::unexpected(message);
  }
  return std::move(*series);
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered bytes may fail to reach the disk only when the file is closed, so the stream is
  // tested after close. The destructor would swallow that error.
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace tessaray::cloud::batch
