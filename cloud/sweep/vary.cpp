/*
 * Reads the text form of one varied parameter into a name and a list of JSON values. parse_vary
 * splits at the equals sign, checks the name and passes the rest to range or list, whose errors it
 * prefixes with the name. Both turn numbers into JSON through number_value, which rounds to the
 * decimals written. A successful result holds at least one value and at most max_values.
 */
#include "cloud/sweep/vary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts the text only when all of it is one finite number, so "5m", "inf" and "nan" give
// nothing, and list then keeps them as texts. from_chars takes no leading plus, hence its removal.
std::optional<double> number(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// The decimals a number is written with: "0.25" 2, "5" 0, "2.5e-1" 2.
int decimals(std::string_view text) {
  text = trim(text);
  int exponent = 0;
  if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view tail = text.substr(e + 1);
    if (tail.starts_with('+')) tail.remove_prefix(1);
    std::from_chars(tail.data(), tail.data() + tail.size(), exponent);
    text = text.substr(0, e);
  }
  const auto dot = text.find('.');
  const int written = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
  // An exponent shifts the point: "1e3" has 0 - 3 = -3 decimals, held at 0. The upper bound limits
  // the power of ten in number_value.
  return std::clamp(written - exponent, 0, 12);
}

json number_value(double v, int places) {
  // Without decimals the value becomes a JSON integer, so 5 is stored as 5 and not as 5.0. Below
  // 9e15 a double holds every whole number exactly and the result fits a long long; larger ones
  // stay floating.
  if (places == 0 && std::abs(v) < 9e15) return json(static_cast<long long>(std::llround(v)));
  const double scale = std::pow(10.0, places);
  return json(std::round(v * scale) / scale);
}

// The step is positive in both directions and the order of the ends decides which way it goes:
// 6:5:0.5 gives 6.0, 5.5 and 5.0. Equal ends give one value.
std::expected<std::vector<json>, std::string> range(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3) return std::unexpected("a range is FROM:TO:STEP, three numbers");
  const auto from = number(parts[0]), to = number(parts[1]), step = number(parts[2]);
  if (!from || !to || !step) return std::unexpected("a range is FROM:TO:STEP, three numbers");
  if (*step <= 0) return std::unexpected("the step of a range must be above 0");
  // The finest of the three decides: 5:6:0.25 needs two decimals for 5.25 although its ends have
  // none.
  const int places = std::max({decimals(parts[0]), decimals(parts[1]), decimals(parts[2])});
  // A whole number of steps within a millionth of a step of the end still reaches it.
  const double steps = std::abs(*to - *from) / *step;
  // In doubles (0.3 - 0.1) / 0.1 comes out just below 2, and a plain floor would lose the end. An
  // end that the steps miss is left out: 5:6:0.4 is 2.5 steps, so 5.0, 5.4 and 5.8.
  const double whole = std::floor(steps + 1e-6);
  // Compared as a double before any cast, so a huge or infinite count is refused here and cannot
  // overflow the loop bound.
  if (whole + 1 > static_cast<double>(max_values))
    return std::unexpected(
        fmt::format("the range gives {:.0f} values; at most {} are allowed", whole + 1, max_values));
  const double direction = *to < *from ? -1 : 1;
  std::vector<json> values;
  // Each value is computed from the start and not from the one before, so rounding errors do not
  // add up.
  for (long long i = 0; i <= static_cast<long long>(whole); ++i)
    values.push_back(number_value(*from + direction * static_cast<double>(i) * *step, places));
  return values;
}

std::expected<std::vector<json>, std::string> list(std::string_view text) {
  std::vector<json> values;
  for (std::size_t start = 0;;) {
    const auto comma = text.find(',', start);
    const auto item =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // Catches a doubled comma and one at either end, since the piece after the last comma is read
    // too.
    if (item.empty()) return std::unexpected("a value of the list is empty");
    json v;
    if (const auto n = number(item))
      v = number_value(*n, decimals(item));
    else if (item == "true" || item == "false")
      v = item == "true";
    else
      v = std::string(item);
    // JSON numbers compare by value across integer and floating types, so "5,5.0" counts as a
    // repeat.
    if (std::find(values.begin(), values.end(), v) != values.end())
      return std::unexpected("the value " + std::string(item) + " is given twice");
    values.push_back(std::move(v));
    if (values.size() > max_values)
      return std::unexpected(fmt::format("the list has more than {} values", max_values));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

}  // namespace

// word_start holds at the beginning and after each dot, where only a letter may follow, so
// "module..wattage" and "module.2" are refused. A name that passes therefore has no empty level
// when it is split at its dots.
bool is_parameter_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  bool word_start = true;
  for (const char c : name) {
    if (c == '.') {
      if (word_start) return false;
      word_start = true;
      continue;
    }
    const bool letter = c >= 'a' && c <= 'z';
    if (word_start ? !letter : !(letter || (c >= '0' && c <= '9') || c == '_')) return false;
    word_start = false;
  }
  // Still set after a trailing dot, which leaves the last level empty.
  return !word_start;
}

std::expected<Vary, std::string> parse_vary(std::string_view spec) {
  // Only the first equals sign splits, so a text value may contain more of them.
  const auto eq = spec.find('=');
  if (eq == std::string_view::npos)
    return std::unexpected("\"" + std::string(spec) + "\" is not NAME=FROM:TO:STEP or NAME=V1,V2,...");
  Vary vary;
  vary.name = std::string(trim(spec.substr(0, eq)));
  if (!is_parameter_name(vary.name))
    return std::unexpected("\"" + vary.name +
                           "\" is not a parameter name (such as row_spacing or module.wattage)");
  const std::string_view values = trim(spec.substr(eq + 1));
  if (values.empty()) return std::unexpected(vary.name + " has no values");
  // A colon anywhere selects a range, so a list cannot hold a text with a colon in it.
  auto read = values.find(':') != std::string_view::npos ? range(values) : list(values);
  if (!read) return std::unexpected(vary.name + ": " + read.error());
  vary.values = std::move(*read);
  return vary;
}

// Strings come out without the quotes dump would add, and floats in the shortest form that reads
// back as the same double. Integers, booleans and null are dumped as JSON.
std::string value_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return fmt::format("{}", v.get<double>());
  return v.dump();
}

}  // namespace tessaray::cloud::sweep
