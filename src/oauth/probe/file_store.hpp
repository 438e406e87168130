// A throw-away credentials file for the probe: the same three TOML keys the shell stores.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaray::oauth::probe {

std::expected<std::optional<std::string>, std::string> read_refresh_token(const std::filesystem::path& file);
std::expected<void, std::string> save_tokens(const std::filesystem::path& file, const std::string& access,
                                             const std::string& refresh, const std::string& expires_at);

}  // namespace tessaray::oauth::probe
