// Decoding of a call's JSON arguments (camelCase names). Every helper answers one error text
// naming the command and the argument, so a bad call never reaches the command itself.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tessaray::platform {

class Args {
 public:
  Args(std::string_view command, const Json& args) : command_(command), args_(args) {}

  std::expected<std::string, std::string> text(std::string_view name) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view name) const;
  std::expected<bool, std::string> flag(std::string_view name, bool fallback) const;
  std::expected<std::uint64_t, std::string> whole_number(std::string_view name) const;
  // The member itself (null when absent).
  const Json& raw(std::string_view name) const;
  std::string error(std::string_view name, std::string_view cause) const;

 private:
  std::string command_;
  const Json& args_;
};

// The first error among several decoded arguments, if any.
template <class... E>
std::optional<std::string> first_error(const E&... decoded) {
  std::optional<std::string> error;
  ((!error && !decoded ? (error = decoded.error(), 0) : 0), ...);
  return error;
}

}  // namespace tessaray::platform
