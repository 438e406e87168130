// Small text helpers of the weather readers: lines with their numbers, fields, numbers, times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::cloud::weather::text {

struct Line {
  int number;             // 1-based
  std::string_view text;  // without the line break (LF or CRLF)
};

// The lines of a file; a UTF-8 byte-order mark at its start is skipped.
std::vector<Line> lines_of(std::string_view file);

std::string_view trim(std::string_view s);
std::string lower(std::string_view s);

// Fields separated by `sep`, trimmed, surrounding double quotes removed.
std::vector<std::string_view> fields(std::string_view line, char sep);

std::optional<double> number(std::string_view field);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, unsigned m, unsigned d);

// "YYYYMMDD:HHMM" as Unix seconds (UTC).
std::optional<std::int64_t> pvgis_time(std::string_view s);

// An ISO-like date and time: "YYYY-MM-DD HH:MM[:SS]", with "T" or a space, "/" or "-" between
// the date parts, an optional "Z" or "±HH:MM" offset (none means UTC), or the PVGIS form.
std::optional<std::int64_t> any_time(std::string_view s);

}  // namespace tessaray::cloud::weather::text
