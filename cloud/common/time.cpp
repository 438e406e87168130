/*
 * Reads the clock and formats times as UTC text; iso_utc_from_unix goes through iso_utc, so both
 * give the same form.
 */
#include "cloud/common/time.hpp"

#include <cstdio>
#include <ctime>

namespace tessaray::cloud::common {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

std::string iso_utc(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division rounds toward zero, so times before 1970 leave a negative rest. For -1 ms, secs 0 and
  // millis -1 become -1 and 999, which prints 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    --secs;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

std::string iso_utc_from_unix(std::int64_t seconds) {
  return iso_utc(Clock::time_point{std::chrono::seconds{seconds}});
}

}  // namespace tessaray::cloud::common
