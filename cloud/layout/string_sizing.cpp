/*
 * Checks a string of modules against voltage limits at a cold and a hot design temperature and
 * reports the outcome as JSON. string_sizing_input gathers the module, inverter and string length
 * from loosely structured JSON, size_strings does the arithmetic, and broken_limit_messages reads
 * the texts back out of its result. Values missing on the way in are kept as empty optionals, so
 * that size_strings can either assume a default or skip that limit. Rounding is applied to the
 * reported figures, while the limits are tested on the unrounded voltages.
 */
#include "cloud/layout/string_sizing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// Rounds to the nearest multiple of unit, so 1,225.77 with unit 0.1 gives 1,225.8.
double round_to(double v, double unit) { return std::round(v / unit) * unit; }

// A missing member, a wrong type, a non-finite number and a holder that is not an object all give
// no value, so callers have one case to handle.
std::optional<double> number(const json& o, const char* key) {
  if (!o.is_object()) return std::nullopt;
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

json or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

// Whole modules that fit under (floor) or reach (ceil) a voltage; a hair of tolerance keeps an
// exact fit from being lost to rounding.
int fit_below(double limit_v, double per_module_v) {
  // 1,500 V over 55.25 V is 27.15, so 27 modules fit.
  return static_cast<int>(std::floor(limit_v / per_module_v + 1e-9));
}
int fit_above(double limit_v, double per_module_v) {
  // 500 V over 35.385 V is 14.13, so 15 modules are needed.
  return static_cast<int>(std::ceil(limit_v / per_module_v - 1e-9));
}

}  // namespace

std::string volts_text(double v) {
  const long long n = std::llround(std::abs(v));
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, make whole groups of
    // three: in 1562 that is before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  // The sign depends on the rounded number too, so −0.4 gives "0" and not a minus zero.
  return (v < 0 && n != 0 ? "\u2212" : "") + out;
}

std::string celsius_text(double t) {
  const long long n = std::llround(t);
  return n < 0 ? "\u2212" + std::to_string(-n) : std::to_string(n);
}

// Fills the result in stages: the inputs first, then the voltages, the allowed range and the
// broken limits. The early return without a module still carries the temperatures, the string
// length and an empty `broken` list, but no voltages or range.
json size_strings(const StringSizingInput& in) {
  const auto& t = in.temperatures;
  json out = {{"string_length_modules", in.string_length},
              {"mounting", in.tracker ? "single_axis_tracker" : "fixed_tilt"},
              {"design_min_temp_c", round_to(t.min_ambient_c, 0.1)},
              {"design_max_cell_temp_c", round_to(t.max_cell_c, 0.1)},
              {"temperature_source", t.from_weather ? "weather_year" : "default"},
              {"broken", json::array()}};
  if (!in.module) {
    out["status"] = "no_module_file";
    out["message"] = "String sizing needs a module file (.PAN)";
    return out;
  }
  const ModuleVolts& m = *in.module;
  json assumed = json::array();
  const double beta_voc = m.beta_voc_pct.value_or(assumed_beta_voc_pct);
  const double beta_vmp = m.beta_vmp_pct.value_or(assumed_beta_vmp_pct);
  const double module_max = m.v_max_system_v.value_or(assumed_v_max_system_v);
  // The names follow the output's own member names, so a reader can match each assumed value to
  // its place under `module`.
  if (!m.beta_voc_pct) assumed.push_back("beta_voc_pct_per_c");
  if (!m.beta_vmp_pct) assumed.push_back("beta_vmp_pct_per_c");
  if (!m.v_max_system_v) assumed.push_back("v_max_system_v");

  // One module at the two design points.
  const double voc_cold = m.voc_v * (1 + beta_voc / 100 * (t.min_ambient_c - 25));
  // With a negative coefficient the cold morning gives the highest MPP voltage, which is the one
  // to hold against the top of the inverter's range.
  const double vmp_cold = m.vmp_v * (1 + beta_vmp / 100 * (t.min_ambient_c - 25));
  const double vmp_hot = m.vmp_v * (1 + beta_vmp / 100 * (t.max_cell_c - 25));
  const double n = in.string_length;

  out["module"] = {{"name", m.name},
                   {"voc_v", m.voc_v},
                   {"vmp_v", m.vmp_v},
                   {"beta_voc_pct_per_c", beta_voc},
                   {"beta_vmp_pct_per_c", beta_vmp},
                   {"v_max_system_v", module_max}};
  out["inverter"] = in.inverter ? json{{"name", in.inverter->name},
                                       {"vmpp_min_v", or_null(in.inverter->vmpp_min_v)},
                                       {"vmpp_max_v", or_null(in.inverter->vmpp_max_v)},
                                       {"vdc_max_v", or_null(in.inverter->vdc_max_v)}}
                                : json(nullptr);
  out["assumed"] = std::move(assumed);
  out["module_voc_max_v"] = round_to(voc_cold, 0.01);
  out["module_vmp_min_v"] = round_to(vmp_hot, 0.01);
  out["string_voc_max_v"] = round_to(n * voc_cold, 0.1);
  out["string_vmp_min_v"] = round_to(n * vmp_hot, 0.1);
  out["string_vmp_max_v"] = round_to(n * vmp_cold, 0.1);

  // The allowed range of modules per string.
  int most = fit_below(module_max, voc_cold);
  // Without a lower MPP limit, one module is enough.
  int least = 1;
  if (in.inverter) {
    // Each known limit can only narrow the range. The DC input limit is set against the
    // open-circuit voltage and the MPP limits against the working voltage, so the figures must not
    // be interchanged.
    if (in.inverter->vdc_max_v) most = std::min(most, fit_below(*in.inverter->vdc_max_v, voc_cold));
    if (in.inverter->vmpp_max_v) most = std::min(most, fit_below(*in.inverter->vmpp_max_v, vmp_cold));
    if (in.inverter->vmpp_min_v) least = std::max(least, fit_above(*in.inverter->vmpp_min_v, vmp_hot));
  }
  // The bounds can cross: if heat calls for 15 modules and cold allows 12, no length fits and both
  // ends become null.
  const bool fits = least <= most;
  out["min_modules_per_string"] = fits ? json(least) : json(nullptr);
  out["max_modules_per_string"] = fits ? json(most) : json(nullptr);

  // Each limit the layout's strings break.
  const std::string strings = fmt::format("Strings of {} modules", in.string_length);
  const std::string cold = celsius_text(t.min_ambient_c) + " \u00b0C";
  const std::string hot = celsius_text(t.max_cell_c) + " \u00b0C";
  // Adds one entry to `broken`; the order of the calls below is the order in which the messages
  // are later shown.
  auto breaks = [&](const char* limit, double string_v, double limit_v, std::string message) {
    out["broken"].push_back({{"limit", limit},
                             {"string_v", round_to(string_v, 0.1)},
                             {"limit_v", limit_v},
                             {"message", std::move(message)}});
  };
  // The four tests are independent, so one string can break several limits. The small margin lets
  // a string that sits exactly on a limit pass despite floating-point noise.
  if (n * voc_cold > module_max + 1e-9)
    breaks("module_max_voltage", n * voc_cold, module_max,
           fmt::format("{} reach {} V at {}, above the module's {} V", strings, volts_text(n * voc_cold),
                       cold, volts_text(module_max)));
  if (in.inverter && in.inverter->vdc_max_v && n * voc_cold > *in.inverter->vdc_max_v + 1e-9)
    breaks("inverter_max_dc_voltage", n * voc_cold, *in.inverter->vdc_max_v,
           fmt::format("{} reach {} V at {}, above the inverter's {} V", strings, volts_text(n * voc_cold),
                       cold, volts_text(*in.inverter->vdc_max_v)));
  // An absent inverter or an absent limit skips the test, and so does not count as broken.
  if (in.inverter && in.inverter->vmpp_min_v && n * vmp_hot < *in.inverter->vmpp_min_v - 1e-9)
    breaks("inverter_mpp_min", n * vmp_hot, *in.inverter->vmpp_min_v,
           fmt::format("{} fall to {} V at {}, below the inverter's MPP range from {} V", strings,
                       volts_text(n * vmp_hot), hot, volts_text(*in.inverter->vmpp_min_v)));
  if (in.inverter && in.inverter->vmpp_max_v && n * vmp_cold > *in.inverter->vmpp_max_v + 1e-9)
    breaks("inverter_mpp_max", n * vmp_cold, *in.inverter->vmpp_max_v,
           fmt::format("{} work at {} V at {}, above the inverter's MPP range up to {} V", strings,
                       volts_text(n * vmp_cold), cold, volts_text(*in.inverter->vmpp_max_v)));

  if (out["broken"].empty()) {
    out["status"] = "ok";
    out["message"] = fmt::format("{} stay within the limits from {} to {}", strings, cold, hot);
  } else {
    out["status"] = "limits_broken";
    std::string all;
    // Several messages are joined with "; " into one text, while `broken` keeps them apart.
    for (const json& b : out["broken"]) all += (all.empty() ? "" : "; ") + b["message"].get<std::string>();
    out["message"] = all;
  }
  return out;
}

StringSizingInput string_sizing_input(const json& params, const json& plot, const DesignTemperatures& t) {
  StringSizingInput in;
  in.temperatures = t;
  in.tracker = plot.is_object() && plot.value("design_type", std::string()) == "single_axis_tracker";
  if (const auto n = number(plot, "string_length_modules")) in.string_length = static_cast<int>(*n);
  // A named object, because the reference below must have something that lives as long as the
  // function when there is no `electrical` member.
  const json none = json::object();
  const json& electrical =
      params.is_object() && params.contains("electrical") && params["electrical"].is_object()
          ? params["electrical"]
          : none;
  if (const auto it = electrical.find("module"); it != electrical.end() && it->is_object()) {
    const auto voc = number(*it, "voc_v"), vmp = number(*it, "vmp_v");
    // Both voltages must be positive, since size_strings divides by values derived from them.
    // Otherwise the module stays empty and the result is "no_module_file".
    if (voc && vmp && *voc > 0 && *vmp > 0)
      in.module = ModuleVolts{it->value("name", std::string()),
                              *voc,
                              *vmp,
                              number(*it, "beta_voc_pct_per_c"),
                              number(*it, "beta_vmp_pct_per_c"),
                              number(*it, "v_max_system_v")};
  }
  // An inverter is accepted even with no limits given; each missing one stays empty.
  if (const auto it = electrical.find("inverter"); it != electrical.end() && it->is_object())
    in.inverter = InverterVolts{it->value("name", std::string()), number(*it, "vmpp_min_v"),
                                number(*it, "vmpp_max_v"), number(*it, "vdc_max_v")};
  return in;
}

std::vector<std::string> broken_limit_messages(const json& s) {
  std::vector<std::string> out;
  // A null or differently shaped member yields no messages, so a result without string sizing can
  // be passed in.
  if (!s.is_object() || !s.contains("broken") || !s["broken"].is_array()) return out;
  for (const json& b : s["broken"])
    if (b.is_object() && b.contains("message") && b["message"].is_string()) out.push_back(b["message"]);
  return out;
}

}  // namespace tessaray::cloud::layout
