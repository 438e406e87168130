/*
 * Parses semantic versions and orders them. parse_version() cuts the text from the back, first
 * build metadata, then the pre-release, and requires exactly three numbers in what remains. The
 * comparison relies on the checks made there, above all on numeric identifiers without leading
 * zeros.
 */
#include "platform/updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tessaray::platform::updater {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_ok(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part;
// the callers' checks then refuse them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Numeric identifiers have no leading zeros ("0" itself is fine).
std::expected<std::uint64_t, std::string> number(std::string_view s) {
  std::uint64_t n = 0;
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::unexpected(std::string(s));
  // from_chars reports overflow, so 18446744073709551616, one above the 64-bit maximum, is refused
  // rather than wrapped.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::unexpected(std::string(s));
  return n;
}

// Numbers are compared as text: the longer one is larger, so "9" comes before "10", and equal
// lengths compare digit by digit. A numeric identifier comes before one with letters or hyphens.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) return a.size() != b.size() ? a.size() <=> b.size() : a <=> b;  // no leading zeros
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty())
    return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
           : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  // The first differing identifier decides: beta.2 comes before beta.11.
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i)
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  // With all shared identifiers equal, the shorter list comes first: 1.0.0-alpha before
  // 1.0.0-alpha.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  auto bad = [&] { return std::unexpected("not a semantic version: \"" + std::string(text) + "\""); };
  std::string_view s = text;
  if (s.starts_with('v')) s.remove_prefix(1);
  Version v;
  // Build metadata goes first because it may contain hyphens: in "1.2.3+a-b" the hyphen must not
  // start a pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    std::string_view build = s.substr(plus + 1);
    for (auto part : split(build, '.'))
      if (!identifier_ok(part)) return bad();
    v.build = std::string(build);
    s = s.substr(0, plus);
  }
  // Only the first hyphen separates; "1.2.3-x-y.1" gives the identifiers "x-y" and "1".
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    for (auto part : split(s.substr(dash + 1), '.')) {
      // Leading zeros matter only in all-digit identifiers: "01" is refused, "0a" is accepted.
      if (!identifier_ok(part) || (is_digits(part) && !number(part))) return bad();
      v.pre_release.emplace_back(part);
    }
    s = s.substr(0, dash);
  }
  auto core = split(s, '.');
  if (core.size() != 3) return bad();
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return bad();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace tessaray::platform::updater
