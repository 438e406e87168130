/*
 * Cuts delimited text into numbered lines and fields, reads numbers, and turns time stamps into
 * seconds since 1970-01-01. any_time tries the compact form of pvgis_time first and then dates
 * with dashes or slashes; both collect fixed-width digits and hand them to seconds_of, which
 * checks the calendar and relies on days_from_civil. Malformed numbers and times give an empty
 * optional. Fields are views into the caller's text, which must outlive them.
 */
#include "cloud/weather/csv_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tessaray::cloud::weather::text {

// Drops a leading UTF-8 byte order mark, which would otherwise stick to the first field. Lines
// count from 1 and blank ones are kept, so the numbers match the file; a final newline adds no
// extra line.
std::vector<Line> lines_of(std::string_view file) {
  if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);
  std::vector<Line> out;
  int n = 0;
  while (!file.empty()) {
    const auto end = file.find('\n');
    auto line = file.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back({++n, line});
    if (end == std::string_view::npos) break;
    file.remove_prefix(end + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An empty line gives one empty field, and a trailing separator gives an empty last one, so
// positions stay aligned with the header.
std::vector<std::string_view> fields(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    const auto end = line.find(sep);
    auto f = trim(line.substr(0, end));
    // Quotes go after the outer trim, so blanks inside them are kept. The size test stops a lone
    // quote from counting as both ends.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    out.push_back(f);
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  return out;
}

std::optional<double> number(std::string_view f) {
  f = trim(f);
  if (f.starts_with('+')) f.remove_prefix(1);
  double v = 0;
  const auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  if (f.empty() || ec != std::errc{} || p != f.data() + f.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Counts days from 1970-01-01, which gives 0; 2000-03-01 gives 5 * 146097 - 719468 = 11017. The
// date must already be valid.
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps it out of the month formula.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 falls in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before the month: 0 for March,
  // 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

namespace {

// Needs exactly n digits, with no sign or blank. It checks the length itself, so callers may pass
// a position past the end.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<std::int64_t> seconds_of(int y, int mo, int d, int h, int mi, int s) {
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  if (d > month_days[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return std::nullopt;
  // 24:00:00 is accepted and comes out as midnight of the next day; a second of 60 likewise lands
  // on the next minute. The values come from digits and are not negative, so only upper limits are
  // tested.
  if (h > 24 || mi > 59 || s > 60 || (h == 24 && (mi || s))) return std::nullopt;
  return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
         mi * 60 + s;
}

}  // namespace

// Reads YYYYMMDD:HHMM: "20200101:0010" is 1577836800 + 600 = 1577837400. Hour 24 is refused here
// although seconds_of would take it.
std::optional<std::int64_t> pvgis_time(std::string_view s) {
  s = trim(s);
  if (s.size() != 13 || s[8] != ':') return std::nullopt;
  const auto y = digits(s, 0, 4), mo = digits(s, 4, 2), d = digits(s, 6, 2), h = digits(s, 9, 2),
             mi = digits(s, 11, 2);
  if (!y || !mo || !d || !h || !mi || *h > 23) return std::nullopt;
  return seconds_of(*y, *mo, *d, *h, *mi, 0);
}

// A date without a time means midnight, and a time without a zone is taken as UTC. Trailing text
// that is not a known zone refuses the whole stamp.
std::optional<std::int64_t> any_time(std::string_view s) {
  s = trim(s);
  if (auto t = pvgis_time(s)) return t;
  // Date part.
  const auto y = digits(s, 0, 4);
  // The four digits guarantee that s[4] would be the first position in doubt, and the length test
  // comes before it. Both separators must be the same.
  if (!y || s.size() < 10 || (s[4] != '-' && s[4] != '/') || s[7] != s[4]) return std::nullopt;
  const auto mo = digits(s, 5, 2), d = digits(s, 8, 2);
  if (!mo || !d) return std::nullopt;
  int h = 0, mi = 0, sec = 0;
  std::size_t at = 10;
  if (at < s.size()) {
    if (s[at] != 'T' && s[at] != ' ') return std::nullopt;
    const auto hh = digits(s, at + 1, 2);
    if (!hh || at + 3 >= s.size() || s[at + 3] != ':') return std::nullopt;
    const auto mm = digits(s, at + 4, 2);
    if (!mm) return std::nullopt;
    h = *hh;
    mi = *mm;
    // Steps over the separator and HH:MM, six characters.
    at += 6;
    if (at < s.size() && s[at] == ':') {
      const auto ss = digits(s, at + 1, 2);
      if (!ss) return std::nullopt;
      sec = *ss;
      // Steps over the colon and two digits; the loop then drops any fraction, so 59.9 seconds
      // count as 59.
      at += 3;
      while (at < s.size() && (s[at] == '.' || std::isdigit(static_cast<unsigned char>(s[at])))) ++at;
    }
  }
  auto t = seconds_of(*y, *mo, *d, h, mi, sec);
  if (!t) return std::nullopt;
  const auto rest = trim(s.substr(at));
  if (rest.empty() || rest == "Z" || rest == "z" || rest == "UTC") return t;
  if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const auto oh = digits(rest, 1, 2), om = digits(rest, 4, 2);
    if (!oh || !om) return std::nullopt;
    // A zone ahead of UTC shows a later clock, so its offset is subtracted: 02:00+02:00 becomes
    // 00:00 UTC.
    const int offset = (*oh * 3600 + *om * 60) * (rest[0] == '+' ? 1 : -1);
    return *t - offset;
  }
  return std::nullopt;
}

}  // namespace tessaray::cloud::weather::text
