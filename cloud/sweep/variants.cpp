/*
 * Builds the checked parameter sets of a sweep from a base object and lists of values.
 * make_variants tests the lists themselves, then each value alone, then each combination through
 * variant_at, and returns either the whole product or the first error. values_at turns an index
 * into one value per list, so a single variant can be rebuilt without building the others. Both
 * kinds of check go through checked, which has layout::normalize_params judge the result. The JSON
 * functions at the end carry the lists in and out of requests.
 */
#include "cloud/sweep/variants.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cloud/layout/params.hpp"

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

// Splits at the dots: "module.wattage" gives "module" and "wattage". Empty pieces are kept and the
// result has at least one entry, so set_member can take path.back() even for an empty name.
std::vector<std::string> levels(const std::string& name) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const auto dot = name.find('.', start);
    out.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

// Follows a dotted name down without creating anything, unlike set_member. The pointer leads into
// params and is good only while that object stays unchanged. Null means a level is missing or its
// parent is not an object; a member holding JSON null is still found.
const json* member(const json& params, const std::string& name) {
  const json* at = &params;
  for (const auto& level : levels(name)) {
    if (!at->is_object()) return nullptr;
    const auto it = at->find(level);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Checks parameters with one or more values set; the error begins with what was set.
std::expected<json, std::string> checked(const json& base,
                                         const std::vector<std::pair<std::string, json>>& values) {
  // Works on a copy, since the same base serves every variant.
  json raw = base;
  std::string what;
  for (const auto& [name, value] : values) {
    what += (what.empty() ? "" : " ") + name + "=" + value_text(value);
    if (!set_member(raw, name, value))
      return std::unexpected(what + ": " + name + " is not a layout parameter");
  }
  auto params = layout::normalize_params(raw);
  if (!params) return std::unexpected(what + ": " + params.error());
  // The check drops members it does not know; a value that did not survive it is not a parameter.
  for (const auto& [name, value] : values) {
    // Numbers compare by value, so 5 matches a stored 5.0. A value the check has altered is
    // refused like one it dropped.
    const json* kept = member(*params, name);
    if (!kept || *kept != value) return std::unexpected(name + " is not a layout parameter");
  }
  return std::move(*params);
}

}  // namespace

// Overwrites what the member held before. A false return leaves params as it was: only an existing
// non-object stops the walk, and once one level has been created, the levels below it are new as
// well.
bool set_member(json& params, const std::string& name, const json& value) {
  json* at = &params;
  const auto path = levels(name);
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (!at->is_object()) return false;
    json& next = (*at)[path[i]];
    // operator[] inserts null for a missing key, so this covers both an absent level and one that
    // is present but null.
    if (next.is_null()) next = json::object();
    at = &next;
  }
  // The loop checks a parent before stepping into it, which leaves the last parent unchecked;
  // indexing a number or a text by key would throw.
  if (!at->is_object()) return false;
  (*at)[path.back()] = value;
  return true;
}

std::string values_text(const Variant& v) {
  std::string out;
  for (const auto& [name, value] : v.values) out += (out.empty() ? "" : " ") + name + "=" + value_text(value);
  return out;
}

// Dotted names stay flat keys such as "module.wattage", and the object sorts its keys by name, so
// the order varied is not kept.
json values_json(const Variant& v) {
  json out = json::object();
  for (const auto& [name, value] : v.values) out[name] = value;
  return out;
}

// With no lists at all the product is one variant, the base itself, which is still checked.
std::expected<std::vector<Variant>, std::string> make_variants(const json& base,
                                                               const std::vector<Vary>& varies) {
  if (!base.is_object()) return std::unexpected("the base parameters must be a JSON object");
  std::size_t count = 1;
  for (std::size_t i = 0; i < varies.size(); ++i) {
    const Vary& v = varies[i];
    if (!is_parameter_name(v.name)) return std::unexpected("\"" + v.name + "\" is not a parameter name");
    if (v.values.empty()) return std::unexpected(v.name + " has no values");
    for (std::size_t j = 0; j < i; ++j)
      if (varies[j].name == v.name) return std::unexpected(v.name + " is varied twice");
    if (v.values.size() > max_values)
      return std::unexpected(
          fmt::format("{} has {} values; at most {} are allowed", v.name, v.values.size(), max_values));
    // Testing after each factor rules out overflow: count is at most 10000 before this line and
    // the factor at most 1000.
    count *= v.values.size();
    if (count > max_variants)
      return std::unexpected(fmt::format("the sweep has more than {} variants", max_variants));
  }
  // Each value alone first, so that a refusal names the value at fault.
  for (const Vary& v : varies)
    for (const json& value : v.values)
      if (auto one = checked(base, {{v.name, value}}); !one) return std::unexpected(one.error());

  std::vector<Variant> out;
  out.reserve(count);
  // Values that pass alone can still be refused together, so each combination is checked again,
  // and one refusal discards the whole result.
  for (std::size_t k = 0; k < count; ++k) {
    auto variant = variant_at(base, varies, k);
    if (!variant) return std::unexpected(variant.error());
    out.push_back(std::move(*variant));
  }
  return out;
}

std::size_t variant_count(const std::vector<Vary>& varies) {
  std::size_t count = 1;
  for (const Vary& v : varies) count *= v.values.size();
  return count;
}

// Reads index as a number whose digits are positions in the lists, last list first. With lists of
// 2 and 3 values, index 4 gives 4 % 3 = 1 in the last list, then 4 / 3 = 1 and 1 % 2 = 1 in the
// first: the second value of each. An index beyond the product wraps round.
std::vector<std::pair<std::string, json>> values_at(const std::vector<Vary>& varies, std::size_t index) {
  std::vector<std::pair<std::string, json>> out(varies.size());
  for (std::size_t i = varies.size(); i-- > 0;) {
    // At least 1, so that an empty list, which yields null, does not cause a division by zero.
    const std::size_t n = std::max<std::size_t>(1, varies[i].values.size());
    out[i] = {varies[i].name, varies[i].values.empty() ? json(nullptr) : varies[i].values[index % n]};
    index /= n;
  }
  return out;
}

std::expected<Variant, std::string> variant_at(const json& base, const std::vector<Vary>& varies,
                                               std::size_t index) {
  Variant variant;
  variant.index = index;
  variant.values = values_at(varies, index);
  auto params = checked(base, variant.values);
  if (!params) return std::unexpected(params.error());
  variant.params = std::move(*params);
  return variant;
}

// Checks only the shape of the request and stops at the first bad entry; name spelling, repeats
// and limits are left to make_variants.
std::expected<std::vector<Vary>, std::string> varies_from_json(const json& vary) {
  if (!vary.is_array() || vary.empty()) return std::unexpected("vary must be a non-empty array");
  std::vector<Vary> out;
  for (std::size_t i = 0; i < vary.size(); ++i) {
    const json& v = vary[i];
    const std::string at = fmt::format("vary[{}]", i);
    // contains has to come before the index: operator[] on a const object requires that the key
    // exists.
    if (!v.is_object() || !v.contains("name") || !v["name"].is_string())
      return std::unexpected(at + ".name must be a parameter name");
    if (!v.contains("values") || !v["values"].is_array() || v["values"].empty())
      return std::unexpected(at + ".values must be a non-empty array");
    Vary one{v["name"].get<std::string>(), {}};
    for (const json& value : v["values"]) {
      if (!value.is_number() && !value.is_string() && !value.is_boolean())
        return std::unexpected(at + ".values must hold numbers, texts or booleans");
      one.values.push_back(value);
    }
    out.push_back(std::move(one));
  }
  return out;
}

json varies_to_json(const std::vector<Vary>& varies) {
  json out = json::array();
  for (const Vary& v : varies) out.push_back({{"name", v.name}, {"values", v.values}});
  return out;
}

}  // namespace tessaray::cloud::sweep
