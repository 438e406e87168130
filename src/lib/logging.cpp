/*
 * Turns the two logging settings into a coloured standard-error logger and makes it spdlog's
 * default, so plain spdlog calls go through it.
 */
#include "lib/logging.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace tessaray::lib {

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view text) {
  std::string t(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative char values. "WARN"
  // becomes "warn"; spaces are not trimmed.
  std::ranges::transform(t, t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  using L = spdlog::level::level_enum;
  if (t == "trace") return L::trace;
  if (t == "debug") return L::debug;
  if (t == "info") return L::info;
  if (t == "warn" || t == "warning") return L::warn;
  if (t == "error") return L::err;
  if (t == "critical") return L::critical;
  if (t == "off") return L::off;
  return std::nullopt;
}

void init_logging(std::string_view filter, std::string_view style) {
  auto mode = style == "always"  ? spdlog::color_mode::always
              : style == "never" ? spdlog::color_mode::never
                                 : spdlog::color_mode::automatic;
  auto logger = spdlog::stderr_color_mt("tessaray", mode);
  auto level = !filter.empty() ? parse_log_level(filter) : spdlog::level::info;
  // Set explicitly because a new logger takes spdlog's global level, which start-up has turned
  // off.
  logger->set_level(level.value_or(spdlog::level::info));
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  // Comes after the default logger is replaced, so that the warning goes through the new one.
  if (!level) spdlog::warn("TESSARAY_LOG: unknown level \"{}\", logging at info", filter);
}

}  // namespace tessaray::lib
