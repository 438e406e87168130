/*
 * Reads one named argument at a time from a call's JSON object. Each typed getter goes through
 * raw, which gives null for an absent member, so an absent argument and an explicit null are
 * treated alike. The getter then checks the JSON type before converting, and words its failures
 * through error.
 */
#include "platform/args.hpp"

namespace tessaray::platform {

namespace {
// Lives as long as the program, so raw can return a reference to it when there is no member to
// refer to.
const Json null_json = nullptr;
}

std::string Args::error(std::string_view name, std::string_view cause) const {
  return "invalid argument " + std::string(name) + " of " + command_ + ": " + std::string(cause);
}

const Json& Args::raw(std::string_view name) const {
  if (!args_.is_object()) return null_json;
  auto it = args_.find(name);
  return it == args_.end() ? null_json : *it;
}

std::expected<std::string, std::string> Args::text(std::string_view name) const {
  const Json& v = raw(name);
  if (v.is_null()) return fail(error(name, "missing"));
  if (!v.is_string()) return fail(error(name, "expected a text"));
  return v.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Args::optional_text(std::string_view name) const {
  const Json& v = raw(name);
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return fail(error(name, "expected a text"));
  return std::optional<std::string>{v.get<std::string>()};
}

std::expected<bool, std::string> Args::flag(std::string_view name, bool fallback) const {
  const Json& v = raw(name);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) return fail(error(name, "expected true or false"));
  return v.get<bool>();
}

// Parsed JSON holds 3 as an unsigned integer, but -3 as a signed one and 3.0 as a floating-point
// number, so the last two are refused.
std::expected<std::uint64_t, std::string> Args::whole_number(std::string_view name) const {
  const Json& v = raw(name);
  if (v.is_null()) return fail(error(name, "missing"));
  if (!v.is_number_unsigned()) return fail(error(name, "expected a whole number"));
  return v.get<std::uint64_t>();
}

}  // namespace tessaray::platform
