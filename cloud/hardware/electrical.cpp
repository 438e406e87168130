/*
 * Turns the record values of a module or inverter file into the small JSON objects used for string
 * sizing. Readings go through number(), so absent, non-numeric and non-finite values are treated
 * alike, and each function returns JSON null when too little is left to use.
 */
#include "cloud/hardware/electrical.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace tessaray::cloud::hardware {
namespace {

using nlohmann::json;

std::optional<double> number(const json& values, const char* key) {
  if (!values.is_object()) return std::nullopt;
  const auto it = values.find(key);
  if (it == values.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// Manufacturer and model must be strings when present, since value() throws on another type.
std::string name_of(const json& values) {
  if (!values.is_object()) return "";
  std::string name = values.value("manufacturer", std::string());
  const std::string model = values.value("model", std::string());
  if (!model.empty()) name += (name.empty() ? "" : " ") + model;
  return name;
}

double round_to(double v, double unit) { return std::round(v / unit) * unit; }

}  // namespace

json module_electrical(const json& values) {
  const auto voc = number(values, "vocV"), vmp = number(values, "vmpV");
  if (!voc || !vmp || *voc <= 0 || *vmp <= 0) return nullptr;
  // From mV/°C to percent of Voc: -150 at a Voc of 50 V is -150 / 50000 * 100 = -0.3. Coefficients
  // that are not negative are left out.
  json out = {{"name", name_of(values)}, {"voc_v", *voc}, {"vmp_v", *vmp}};
  if (const auto mv = number(values, "muVocMvPerC"); mv && *mv < 0)
    out["beta_voc_pct_per_c"] = round_to(*mv / (*voc * 1000.0) * 100.0, 1e-6);
  if (const auto mu = number(values, "muPmppPctPerC"); mu && *mu < 0) out["beta_vmp_pct_per_c"] = *mu;
  if (const auto vmax = number(values, "vMaxIecV"); vmax && *vmax > 0) out["v_max_system_v"] = *vmax;
  return out;
}

json inverter_electrical(const json& values) {
  if (!values.is_object()) return nullptr;
  json out = {{"name", name_of(values)}};
  // Tracks whether a voltage was found, as a name alone is not enough for a result.
  bool any = false;
  for (const auto& [from, to] : {std::pair{"vmppMinV", "vmpp_min_v"}, std::pair{"vmppMaxV", "vmpp_max_v"},
                                 std::pair{"vAbsMaxV", "vdc_max_v"}})
    if (const auto v = number(values, from); v && *v > 0) {
      out[to] = *v;
      any = true;
    }
  return any ? out : json(nullptr);
}

}  // namespace tessaray::cloud::hardware
