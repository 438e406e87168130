// The shell's logger: standard error, level from TESSARAY_LOG (default info), colours from
// TESSARAY_LOG_STYLE ("always", "never", anything else automatic).
#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string_view>

namespace tessaray::lib {

// "trace", "debug", "info", "warn"/"warning", "error", "critical", "off"; nullopt otherwise.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view text);

void init_logging();

}  // namespace tessaray::lib
