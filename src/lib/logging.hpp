// The shell's logger: standard error, level from TESSARAY_LOG (default info), colours from
// TESSARAY_LOG_STYLE ("always", "never", anything else automatic); both read at start-up.
#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string_view>

namespace tessaray::lib {

// "trace", "debug", "info", "warn"/"warning", "error", "critical", "off"; nullopt otherwise.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view text);

// `filter` is the level's name (empty: info; unknown: info, with a warning); `style` the colours.
void init_logging(std::string_view filter, std::string_view style);

}  // namespace tessaray::lib
