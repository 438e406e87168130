// Expiry instants of access tokens, written as RFC 3339 text in UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace tessaray::oauth {

// "2026-12-15T11:09:55.123456789+00:00": the fraction is left out when the sub-second part is
// zero and has 3, 6 or 9 digits, the fewest that write it exactly; the offset is always +00:00.
std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanoseconds);

// `now` plus `expires_in` seconds, formatted as above; fails when the instant lies past the year
// 9999, which RFC 3339 cannot write.
std::expected<std::string, std::string> expiry_after(std::chrono::system_clock::time_point now,
                                                     std::uint64_t expires_in);

}  // namespace tessaray::oauth
