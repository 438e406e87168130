/*
 * Turns a clock reading and a token lifetime into RFC 3339 text. expiry_after splits the reading
 * into whole seconds and a sub-second part, checks the lifetime against the last writable second,
 * and hands the sum to format_rfc3339_utc. That function leaves the calendar work to std::chrono
 * and picks the width of the fraction.
 */
#include "expiry.hpp"

#include <cstdio>

namespace tessaray::oauth {

std::string format_rfc3339_utc(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
  using namespace std::chrono;
  const sys_seconds instant{seconds{unix_seconds}};
  // floor rounds toward the earlier day, so the time of day is never negative: -1 becomes
  // 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};

  char buffer[64];
  int length =
      std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                    static_cast<int>(time.seconds().count()));
  std::string text(buffer, static_cast<std::size_t>(length));
  if (nanoseconds != 0) {
    // The coarsest unit that divides evenly wins: 120'000'000 gives .120, while 1'000 fails the
    // first test and gives .000001.
    if (nanoseconds % 1'000'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03u", nanoseconds / 1'000'000);
    } else if (nanoseconds % 1'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%06u", nanoseconds / 1'000);
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  text += "+00:00";
  return text;
}

std::expected<std::string, std::string> expiry_after(std::chrono::system_clock::time_point now,
                                                     std::uint64_t expires_in) {
  using namespace std::chrono;
  constexpr std::int64_t kLastWritableSecond = 253402300799;  // 9999-12-31T23:59:59Z
  const auto since_epoch = duration_cast<nanoseconds>(now.time_since_epoch());
  const std::int64_t now_seconds = floor<seconds>(since_epoch).count();
  const auto nanos = static_cast<std::uint32_t>((since_epoch - floor<seconds>(since_epoch)).count());
  // Comparing with the seconds left, instead of adding first, keeps a huge `expires_in` from
  // overflowing the sum and makes the signed cast below lossless.
  if (expires_in > static_cast<std::uint64_t>(kLastWritableSecond - now_seconds)) {
    return std::unexpected("`expires_in` of " + std::to_string(expires_in) + " seconds is out of range");
  }
  return format_rfc3339_utc(now_seconds + static_cast<std::int64_t>(expires_in), nanos);
}

}  // namespace tessaray::oauth
