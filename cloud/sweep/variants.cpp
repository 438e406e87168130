#include "cloud/sweep/variants.hpp"

#include <fmt/format.h>

#include "cloud/layout/params.hpp"

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

std::vector<std::string> levels(const std::string& name) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const auto dot = name.find('.', start);
    out.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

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
    const json* kept = member(*params, name);
    if (!kept || *kept != value) return std::unexpected(name + " is not a layout parameter");
  }
  return std::move(*params);
}

}  // namespace

bool set_member(json& params, const std::string& name, const json& value) {
  json* at = &params;
  const auto path = levels(name);
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (!at->is_object()) return false;
    json& next = (*at)[path[i]];
    if (next.is_null()) next = json::object();
    at = &next;
  }
  if (!at->is_object()) return false;
  (*at)[path.back()] = value;
  return true;
}

std::string values_text(const Variant& v) {
  std::string out;
  for (const auto& [name, value] : v.values) out += (out.empty() ? "" : " ") + name + "=" + value_text(value);
  return out;
}

json values_json(const Variant& v) {
  json out = json::object();
  for (const auto& [name, value] : v.values) out[name] = value;
  return out;
}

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
  std::vector<std::size_t> at(varies.size(), 0);  // the value of each list, the last turning fastest
  for (std::size_t k = 0; k < count; ++k) {
    Variant variant;
    variant.index = k;
    for (std::size_t i = 0; i < varies.size(); ++i)
      variant.values.emplace_back(varies[i].name, varies[i].values[at[i]]);
    auto params = checked(base, variant.values);
    if (!params) return std::unexpected(params.error());
    variant.params = std::move(*params);
    out.push_back(std::move(variant));
    for (std::size_t i = varies.size(); i-- > 0;) {
      if (++at[i] < varies[i].values.size()) break;
      at[i] = 0;
    }
  }
  return out;
}

}  // namespace tessaray::cloud::sweep
