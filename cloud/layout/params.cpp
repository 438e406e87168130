/*
 * Turns a caller's layout parameters, given as JSON, into a checked JSON object and from that into
 * a typed Params. Rule tables say which members may appear, with their kinds, ranges, choices and
 * defaults, and one routine applies a rule to a member. normalize_params runs the tables group by
 * group into a fresh object and stops at the first error, whose text names the member by its
 * dotted path. read_params always goes through normalize_params first, so its plain key lookups
 * depend on what those tables write.
 */
#include "cloud/layout/params.hpp"

#include <fmt/format.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// How a member is checked. `fallback` is the value used when the member is absent; a member
// without one must be present.
struct Rule {
  // Tables fill a Rule by position, so the order of these fields matters. Boolean, Choice and Text
  // ignore lo and hi, which is why their entries carry 0, 0 just to reach the later fields.
  enum Kind { Number, Integer, Boolean, Choice, Text };
  const char* name;
  Kind kind;
  // Both ends are allowed: with 10 and 500, the values 10 and 500 themselves pass.
  double lo = 0, hi = 0;
  // Allows an explicit null and, when there is no fallback, also lets the member be absent; either
  // way null is written.
  bool nullable = false;
  // Used only for an absent member. An explicit null doesn't trigger it: a rule with a fallback
  // that is not nullable rejects null.
  std::optional<json> fallback = std::nullopt;
  std::vector<const char*> choices = {};
};

std::string range_text(double v) { return fmt::format("{}", v); }

// Checks one member of `in` and writes it to `out`; answers the error text or "".
std::string check(const json& in, json& out, const Rule& r, const std::string& prefix) {
  const std::string path = prefix + r.name;
  const auto it = in.find(r.name);
  if (it == in.end()) {
    // The fallback is tested before nullable and is copied without any range or type check, so a
    // default in a table must itself obey its rule. It also keeps its own JSON type: an absent
    // la_radius gives the integer 100, while a supplied 100 is stored as a double.
    if (r.fallback) {
      out[r.name] = *r.fallback;
      return "";
    }
    if (r.nullable) {
      out[r.name] = nullptr;
      return "";
    }
    return path + " is required";
  }
  const json& v = *it;
  // Has to come before the switch, where null would fail each kind's type test.
  if (v.is_null() && r.nullable) {
    out[r.name] = nullptr;
    return "";
  }
  switch (r.kind) {
    case Rule::Number:
    case Rule::Integer: {
      const bool integer = r.kind == Rule::Integer;
      const char* what = integer ? "an integer" : "a number";
      if (!v.is_number())
        return fmt::format("{} must be {} from {} to {}{}", path, what, range_text(r.lo), range_text(r.hi),
                           r.nullable ? ", or null" : "");
      const double d = v.get<double>();
      // The isfinite test is needed because NaN compares false with both bounds and would pass
      // them. An integer may be written as a float: 28.0 equals its floor and passes, 28.5 does
      // not.
      if (!std::isfinite(d) || d < r.lo || d > r.hi || (integer && d != std::floor(d)))
        return fmt::format("{} must be {} from {} to {}{}", path, what, range_text(r.lo), range_text(r.hi),
                           r.nullable ? ", or null" : "");
      // The cast comes after the range test, so the value is known to fit. It makes 28.0 come out
      // as the integer 28.
      out[r.name] = integer ? json(static_cast<long long>(d)) : json(d);
      return "";
    }
    case Rule::Boolean:
      if (!v.is_boolean()) return path + " must be true or false";
      out[r.name] = v;
      return "";
    case Rule::Choice: {
      // The match is exact, including case. A value that is not a string falls through to the same
      // message, which lists the accepted words.
      if (v.is_string())
        for (const char* c : r.choices)
          if (v.get<std::string>() == c) {
            out[r.name] = v;
            return "";
          }
      std::string list;
      for (const char* c : r.choices) list += (list.empty() ? "\"" : ", \"") + std::string(c) + "\"";
      return path + " must be one of " + list;
    }
    case Rule::Text:
      if (!v.is_string() || v.get<std::string>().empty())
        return path + (r.nullable ? " must be a non-empty string or null" : " must be a non-empty string");
      out[r.name] = v;
      return "";
  }
  // Each case above returns, so this is reached only if kind holds a value outside the enum.
  return "";
}

std::string check_all(const json& in, json& out, std::initializer_list<Rule> rules,
                      const std::string& prefix) {
  // Rules run in table order and the first failure ends the run. Members written before it remain
  // in out, so a caller must drop out when the text is not empty.
  for (const Rule& r : rules)
    if (auto e = check(in, out, r, prefix); !e.empty()) return e;
  return "";
}

// Checks the nested object `name` of `in` and stores the result under the same name in `out`.
// Messages get the path from prefix and name, as in "table.rows_per_table is required". A null
// counts as present and fails the object test.
std::string check_object(const json& in, const char* name, json& out, const std::string& prefix,
                         bool optional, std::initializer_list<Rule> rules, bool keep_unknown) {
  const auto it = in.find(name);
  if (it == in.end()) {
    if (optional) return "";
    return prefix + name + " is required";
  }
  if (!it->is_object()) return prefix + name + " must be an object";
  // With keep_unknown the result starts as a copy of the input, and checked members then overwrite
  // their own entries. Otherwise it starts empty, so members without a rule disappear.
  json o = keep_unknown ? *it : json::object();
  if (auto e = check_all(*it, o, rules, prefix + name + "."); !e.empty()) return e;
  // Stored only after all rules pass, so out never receives a half-checked object.
  out[name] = std::move(o);
  return "";
}

}  // namespace

// Builds the answer from an empty object, so top-level members that no rule or section below names
// are dropped. Members with a fallback or a nullable rule are always present in the result;
// electrical and energy are present only if the caller sent them.
std::expected<json, std::string> normalize_params(const json& in) {
  if (!in.is_object()) return std::unexpected("params must be a JSON object");
  json out = json::object();
  using R = Rule;
  std::string e = check_all(
      in, out,
      {
          {"design_type", R::Choice, 0, 0, false, json("fixed_tilt"), {"fixed_tilt", "single_axis_tracker"}},
          {"tilt_angle", R::Number, 0, 90, true},
          {"row_spacing", R::Number, 1, 50, true},
          {"gcr", R::Number, 0, 1, true},
          {"perimeter_road_width", R::Number, 0, 50},
      },
      "");
  if (!e.empty()) return std::unexpected(e);
  // Extra module members are kept because read_params looks for voltage and temperature
  // coefficient keys that have no rule here.
  e = check_object(in, "module", out, "", false,
                   {
                       {"length", R::Number, 0.5, 3},
                       {"width", R::Number, 0.3, 2},
                       {"wattage", R::Number, 50, 1000},
                       {"is_bifacial", R::Boolean, 0, 0, false, json(false)},
                       {"bifaciality_factor", R::Number, 0, 1, false, json(0.7)},
                   },
                   true);
  if (!e.empty()) return std::unexpected(e);
  // Required for trackers as well as fixed tilt, since the rules do not look at design_type.
  e = check_object(in, "table", out, "", false,
                   {
                       {"modules_in_row", R::Integer, 1, 100},
                       {"rows_per_table", R::Integer, 1, 10},
                       {"orientation", R::Choice, 0, 0, false, std::nullopt, {"portrait", "landscape"}},
                   },
                   false);
  if (!e.empty()) return std::unexpected(e);
  e = check_all(
      in, out,
      {
          {"table_gap_ew", R::Number, 0, 20},
          {"table_gap_ns", R::Number, 0, 20},
          {"max_strings_per_inverter", R::Integer, 1, 500},
          {"design_mode", R::Choice, 0, 0, false, std::nullopt, {"string_inverter", "central_inverter"}},
          {"max_smb_per_central_inv", R::Integer, 1, 200},
          {"enable_cable_calc", R::Boolean},
          {"ac_termination_allowance_m", R::Number, 0, 100},
          {"dc_per_string_allowance_m", R::Number, 0, 100},
          {"optimize_placement", R::Boolean, 0, 0, false, json(false)},
          {"la_radius", R::Number, 10, 500, false, json(100)},
          {"icr_block_mwp", R::Number, 0.1, 500, false, json(18)},
          {"tracker_modules_across", R::Integer, 1, 10, false, json(1)},
          {"tracker_strings_per_tracker", R::Integer, 1, 20, false, json(2)},
          {"tracker_modules_per_string", R::Integer, 1, 100, false, json(28)},
          {"tracker_orientation", R::Choice, 0, 0, false, json("portrait"), {"portrait", "landscape"}},
          {"tracker_pitch_ew_m", R::Number, 1, 50, false, json(5.5)},
          {"tracker_ns_gap_m", R::Number, 0, 20, false, json(2)},
          {"tracker_max_angle_deg", R::Number, 0, 90, false, json(55)},
          {"tracker_height_m", R::Number, 0, 10, false, json(1.5)},
          {"module_file_id", R::Text, 0, 0, true},
          {"inverter_file_id", R::Text, 0, 0, true},
      },
      "");
  if (!e.empty()) return std::unexpected(e);
  // The module's and inverter's voltages for string sizing, as the service copies them from the
  // chosen files; absent when absent.
  if (const auto it = in.find("electrical"); it != in.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected("electrical must be an object");
    // Each part is optional on its own, so an empty electrical object is accepted and stays empty.
    // In a module part voc_v and vmp_v are required, while the other numbers become null when
    // absent.
    json electrical = json::object();
    const std::pair<const char*, std::vector<Rule>> parts[] = {
        {"module",
         {{"name", R::Text, 0, 0, false, json("")},
          {"voc_v", R::Number, 1, 2000},
          {"vmp_v", R::Number, 1, 2000},
          {"beta_voc_pct_per_c", R::Number, -2, 0, true},
          {"beta_vmp_pct_per_c", R::Number, -2, 0, true},
          {"v_max_system_v", R::Number, 10, 5000, true}}},
        {"inverter",
         {{"name", R::Text, 0, 0, false, json("")},
          {"vmpp_min_v", R::Number, 1, 5000, true},
          {"vmpp_max_v", R::Number, 1, 5000, true},
          {"vdc_max_v", R::Number, 1, 5000, true}}},
    };
    for (const auto& [name, rules] : parts) {
      const auto part = it->find(name);
      if (part == it->end() || part->is_null()) continue;
      if (!part->is_object())
        return std::unexpected(std::string("electrical.") + name + " must be an object");
      json o = json::object();
      for (const Rule& r : rules) {
        // An empty name is no name.
        if (r.kind == R::Text && (!part->contains(r.name) || (*part)[r.name] == "")) continue;
        if (auto err = check(*part, o, r, std::string("electrical.") + name + "."); !err.empty())
          return std::unexpected(err);
      }
      electrical[name] = std::move(o);
    }
    out["electrical"] = std::move(electrical);
  }
  // Energy members stay absent when absent; present ones are checked.
  if (const auto it = in.find("energy"); it != in.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected("energy must be an object");
    json energy = json::object();
    // None of these rules is nullable, so a member sent as null is an error, not a way to leave it
    // out.
    for (const Rule& r : std::initializer_list<Rule>{
             {"inverter_efficiency_pct", R::Number, 80, 100},
             {"dc_cable_loss_pct", R::Number, 0, 20},
             {"ac_cable_loss_pct", R::Number, 0, 20},
             {"soiling_loss_pct", R::Number, 0, 20},
             {"temperature_loss_pct", R::Number, 0, 20},
             {"mismatch_loss_pct", R::Number, 0, 10},
             {"shading_loss_pct", R::Number, 0, 20},
             {"availability_pct", R::Number, 50, 100},
             {"transformer_loss_pct", R::Number, 0, 10},
             {"other_loss_pct", R::Number, 0, 10},
             {"first_year_degradation_pct", R::Number, 0, 10},
             {"annual_degradation_pct", R::Number, 0, 5},
             {"plant_lifetime_years", R::Integer, 1, 50},
             {"combined_uncertainty_pct", R::Number, 0.1, 30},
             {"p1_exceedance", R::Number, 1, 99},
             {"p2_exceedance", R::Number, 1, 99},
             {"p3_exceedance", R::Number, 1, 99},
             {"ambient_temp_avg_c", R::Number, -10, 55},
             {"sandia_mounting_type",
              R::Choice,
              0,
              0,
              false,
              std::nullopt,
              {"open_rack_glass_polymer", "open_rack_glass_glass", "close_mount_glass_glass",
               "insulated_back_glass_polymer"}},
             {"sandia_wind_speed_m_s", R::Number, 0.5, 15},
             {"mu_pmpp_pct_per_c", R::Number, -1, 0},
             {"inverter_pnom_kw", R::Number, 0, 5000},
             {"ground_albedo", R::Number, 0.05, 0.8},
             {"weather_source", R::Choice, 0, 0, false, std::nullopt, {"pvgis_api", "pvgis_file"}},
             {"weather_csv_blob_url", R::Text},
         }) {
      // Without this skip, check would report each absent member as required, as these rules have
      // no fallback.
      if (!it->contains(r.name)) continue;
      if (auto err = check(*it, energy, r, "energy."); !err.empty()) return std::unexpected(err);
    }
    if (const auto m = it->find("weather_csv_metadata"); m != it->end()) {
      // Only its being an object is checked; the contents are copied as they are.
      if (!m->is_object()) return std::unexpected("energy.weather_csv_metadata must be an object");
      energy["weather_csv_metadata"] = *m;
    }
    out["energy"] = std::move(energy);
  }
  return out;
}

// Reads from the normalized copy, not from raw, so defaults are filled in and integers are whole.
// A new field read here needs a rule in normalize_params too.
std::expected<Params, std::string> read_params(const json& raw) {
  auto checked = normalize_params(raw);
  if (!checked) return std::unexpected(checked.error());
  // Indexing a const json requires the key to exist, so the unguarded reads below hold only
  // because the rules write those keys even when the input lacks them.
  const json& j = *checked;
  // For nullable numbers: null becomes an empty optional, and a number is converted to double.
  auto opt = [&](const char* k) -> std::optional<double> {
    return j[k].is_null() ? std::nullopt : std::optional<double>(j[k].get<double>());
  };
  Params p;
  p.tracker = j["design_type"] == "single_axis_tracker";
  p.tilt_angle = opt("tilt_angle");
  p.row_spacing = opt("row_spacing");
  p.gcr = opt("gcr");
  p.perimeter_road_width = j["perimeter_road_width"];
  const json& m = j["module"];
  p.module.length = m["length"];
  p.module.width = m["width"];
  p.module.wattage = m["wattage"];
  // A module picked from a PAN file may carry its open-circuit voltage and its coefficient.
  for (const char* k : {"voc_v", "voc"})
    if (m.contains(k) && m[k].is_number() && m[k].get<double>() > 0) p.module.voc_v = m[k].get<double>();
  // Only a negative coefficient is taken; zero, a positive number or text leaves the field as
  // Params initialised it. Again the second key overrides the first.
  for (const char* k : {"beta_voc_pct_per_c", "mu_voc_pct_per_c"})
    if (m.contains(k) && m[k].is_number() && m[k].get<double>() < 0)
      p.module.beta_voc_pct = m[k].get<double>();
  const json& t = j["table"];
  p.modules_in_row = t["modules_in_row"];
  p.rows_per_table = t["rows_per_table"];
  p.table_portrait = t["orientation"] == "portrait";
  p.table_gap_ew = j["table_gap_ew"];
  p.table_gap_ns = j["table_gap_ns"];
  p.max_strings_per_inverter = j["max_strings_per_inverter"];
  p.central = j["design_mode"] == "central_inverter";
  p.max_smb_per_central_inv = j["max_smb_per_central_inv"];
  p.enable_cable_calc = j["enable_cable_calc"];
  p.ac_termination_allowance_m = j["ac_termination_allowance_m"];
  p.dc_per_string_allowance_m = j["dc_per_string_allowance_m"];
  p.optimize_placement = j["optimize_placement"];
  p.la_radius = j["la_radius"];
  p.icr_block_mwp = j["icr_block_mwp"];
  // The tracker fields are filled for fixed tilt as well, from the defaults if the caller sent
  // none, so code using them has to look at p.tracker.
  p.tracker_modules_across = j["tracker_modules_across"];
  p.tracker_strings_per_tracker = j["tracker_strings_per_tracker"];
  p.tracker_modules_per_string = j["tracker_modules_per_string"];
  p.tracker_portrait = j["tracker_orientation"] == "portrait";
  p.tracker_pitch_ew_m = j["tracker_pitch_ew_m"];
  p.tracker_ns_gap_m = j["tracker_ns_gap_m"];
  p.tracker_max_angle_deg = j["tracker_max_angle_deg"];
  p.tracker_height_m = j["tracker_height_m"];
  // Guarded by contains, unlike the reads above, because energy and its members have no defaults
  // and may be missing from the normalized object.
  if (j.contains("energy") && j["energy"].contains("inverter_pnom_kw"))
    p.inverter_pnom_kw = j["energy"]["inverter_pnom_kw"];
  return p;
}

}  // namespace tessaray::cloud::layout
