// The value-or-error-text type every command and service operation answers with.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaray::platform {

using Json = nlohmann::json;
// A command's answer: a JSON value (snake_case members) or one human-readable error text.
using Result = std::expected<Json, std::string>;
// Called exactly once with the answer; may be called from any thread.
using Reply = std::function<void(Result)>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace tessaray::platform
