#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace tessaray::cloud::common {

using Clock = std::chrono::system_clock;

// Seconds since the Unix epoch, now.
std::int64_t unix_now();

// "2026-01-31T12:34:56.789Z": ISO-8601 in UTC with milliseconds and the letter Z, the form of
// every timestamp the cloud writes.
std::string iso_utc(Clock::time_point t);
inline std::string iso_utc_now() { return iso_utc(Clock::now()); }
std::string iso_utc_from_unix(std::int64_t seconds);

}  // namespace tessaray::cloud::common
