/*
 * Condenses the layout results of a plant's plots into one set of figures and turns these into
 * JSON or display text. PlantSummary::add is called once per plot and accumulates; the order
 * matters, because the first plot also supplies the figures that cannot be summed. to_json and
 * from_json carry the totals through storage, and figure_rows chooses labels and rows by topology
 * and mounting. Missing or non-numeric layout fields count as 0, whereas energy figures stay
 * optional so that absence can be told from zero.
 */
#include "cloud/exports/summary.hpp"

#include <fmt/format.h>

#include <cmath>

namespace tessaray::cloud::exports {
namespace {

using nlohmann::json;

// A missing key, a null or a text all give 0. The lookup goes through find because operator[] on a
// const object must not be used with a key that is absent.
double number(const json& plot, const char* key) {
  const auto it = plot.find(key);
  return it != plot.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Rounds to the nearest whole number instead of cutting off, so 11.9999 counts as 12.
long long count(const json& plot, const char* key) { return std::llround(number(plot, key)); }

std::size_t length(const json& plot, const char* key) {
  const auto it = plot.find(key);
  return it != plot.end() && it->is_array() ? it->size() : 0;
}

// Unlike number(), keeps a figure that is absent apart from one that is really 0.
std::optional<double> optional_number(const json& v, const char* key) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

void PlantSummary::add(const json& plot) {
  if (!plot.is_object()) return;
  // The old value is tested, so this block runs for the first plot only. Results that are not
  // objects have returned before the increment and neither count as a plot nor take the first
  // place.
  if (plots++ == 0) {
    row_pitch_m = number(plot, "row_pitch_m");
    tilt_angle_deg = number(plot, "tilt_angle_deg");
    inverter_capacity_kwp = number(plot, "inverter_capacity_kwp");
    central_inverter_capacity_kwp = number(plot, "central_inverter_capacity_kwp");
    const auto it = plot.find("design_type");
    tracker =
        it != plot.end() && it->is_string() && it->get_ref<const std::string&>() == "single_axis_tracker";
  }
  total_mwp += number(plot, "total_capacity_mwp");
  // Tables and ICRs are counted from the placed items themselves, while modules and inverters
  // below come from the result's own totals.
  total_tables += static_cast<long long>(length(plot, "placed_tables"));
  total_icrs += static_cast<long long>(length(plot, "placed_icrs"));
  total_area_m2 += number(plot, "total_area_m2");
  used_area_m2 += number(plot, "net_layout_area_m2");
  total_modules += count(plot, "total_modules");
  string_inverters += count(plot, "num_string_inverters");
  const long long centrals = count(plot, "num_central_inverters");
  central_inverters += centrals;
  // Set by any plot with central inverters and not reset by later ones. It then governs the labels
  // for the whole plant, where string_inverters is shown as combiner boxes.
  if (centrals > 0) central = true;
  arresters += count(plot, "num_las");
  dc_cable_m += number(plot, "total_dc_cable_m");
  ac_cable_m += number(plot, "total_ac_cable_m");
  ac_trench_m += number(plot, "total_ac_cable_trench_m");
  plant_ac_mw += number(plot, "plant_ac_capacity_mw");
}

json PlantSummary::to_json() const {
  // Areas leave in acres, although the struct holds square metres: 10,000 m² becomes 2.47105.
  // Whoever adds a figure here must also add it to from_json, or it is lost on the way back.
  return {{"plots", plots},
          {"totalMwp", total_mwp},
          {"totalTables", total_tables},
          {"totalIcrs", total_icrs},
          {"totalAreaAcres", total_area_m2 * acres_per_m2},
          {"totalUsedAreaAcres", used_area_m2 * acres_per_m2},
          {"rowPitchM", row_pitch_m},
          {"tiltAngleDeg", tilt_angle_deg},
          {"totalModules", total_modules},
          {"totalStringInverters", string_inverters},
          {"totalCentralInverters", central_inverters},
          {"totalLas", arresters},
          {"totalDcCableM", dc_cable_m},
          {"totalAcCableM", ac_cable_m},
          {"totalAcCableTrenchM", ac_trench_m},
          {"totalInverterCapacityKwp", inverter_capacity_kwp},
          {"totalCentralInverterCapacityKwp", central_inverter_capacity_kwp},
          {"plantAcCapacityMw", plant_ac_mw},
          {"dcAcRatio", dc_ac_ratio()},
          {"topology", central ? "CENTRAL" : "STRING"},
          {"mounting", tracker ? "single_axis_tracker" : "fixed_tilt"}};
}

// Missing figures become 0, and input that is not an object gives a default summary. The stored
// DC/AC ratio is not read, because dc_ac_ratio() works it out again from the two capacities.
PlantSummary PlantSummary::from_json(const json& f) {
  PlantSummary s;
  if (!f.is_object()) return s;
  auto n = [&](const char* key) {
    return f.contains(key) && f[key].is_number() ? f[key].get<double>() : 0.0;
  };
  auto c = [&](const char* key) { return std::llround(n(key)); };
  s.plots = static_cast<int>(c("plots"));
  s.total_mwp = n("totalMwp");
  s.total_tables = c("totalTables");
  s.total_icrs = c("totalIcrs");
  // Divides by the same constant that to_json multiplies with, so the area returns to square
  // metres apart from floating-point rounding.
  s.total_area_m2 = n("totalAreaAcres") / acres_per_m2;
  s.used_area_m2 = n("totalUsedAreaAcres") / acres_per_m2;
  s.row_pitch_m = n("rowPitchM");
  s.tilt_angle_deg = n("tiltAngleDeg");
  s.total_modules = c("totalModules");
  s.string_inverters = c("totalStringInverters");
  s.central_inverters = c("totalCentralInverters");
  s.arresters = c("totalLas");
  s.dc_cable_m = n("totalDcCableM");
  s.ac_cable_m = n("totalAcCableM");
  s.ac_trench_m = n("totalAcCableTrenchM");
  s.inverter_capacity_kwp = n("totalInverterCapacityKwp");
  s.central_inverter_capacity_kwp = n("totalCentralInverterCapacityKwp");
  s.plant_ac_mw = n("plantAcCapacityMw");
  // Without a topology or mounting the plant is taken as one with string inverters and fixed tilt.
  s.central = f.value("topology", "") == "CENTRAL";
  s.tracker = f.value("mounting", "") == "single_axis_tracker";
  return s;
}

std::vector<FigureRow> figure_rows(const PlantSummary& s) {
  std::vector<FigureRow> rows;
  auto row = [&](std::string label, std::string value) {
    rows.push_back({std::move(label), std::move(value)});
  };
  row("DC capacity", fixed(s.total_mwp, 2) + " MWp");
  if (s.plant_ac_mw > 0) row("AC capacity", fixed(s.plant_ac_mw, 2) + " MW");
  // The ratio is 0 when no AC capacity is known, which makes this row disappear together with the
  // one above.
  if (s.dc_ac_ratio() > 0) row("DC/AC ratio", fixed(s.dc_ac_ratio(), 2));
  row(s.tracker ? "Trackers" : "Tables", grouped(s.total_tables));
  row("Modules", grouped(s.total_modules));
  row("ICRs", grouped(s.total_icrs));
  if (s.central) {
    row("String combiner boxes", grouped(s.string_inverters));
    row("Central inverters", grouped(s.central_inverters));
  } else {
    row("String inverters", grouped(s.string_inverters));
  }
  row("Lightning arresters", grouped(s.arresters));
  // Square metres are converted twice, to acres and to hectares: 10,000 m² reads "2.47 acres (1.00
  // ha)".
  row("Plant area",
      fixed(s.total_area_m2 * acres_per_m2, 2) + " acres (" + fixed(s.total_area_m2 / 1e4, 2) + " ha)");
  row("Used area",
      fixed(s.used_area_m2 * acres_per_m2, 2) + " acres (" + fixed(s.used_area_m2 / 1e4, 2) + " ha)");
  row(s.tracker ? "E-W pitch" : "Row pitch", fixed(s.row_pitch_m, 2) + " m");
  row(s.tracker ? "Max rotation angle (±)" : "Tilt angle", fixed(s.tilt_angle_deg, 1) + "°");
  // At most one unit capacity is shown, the one belonging to the plant's topology, even if the
  // first plot supplied both.
  if (s.central && s.central_inverter_capacity_kwp > 0)
    row("Central inv. capacity", fixed(s.central_inverter_capacity_kwp, 2) + " kWp");
  if (!s.central && s.inverter_capacity_kwp > 0)
    row("Inverter capacity", fixed(s.inverter_capacity_kwp, 2) + " kWp");
  if (s.dc_cable_m > 0) row("String DC cable length", length_text(s.dc_cable_m));
  // The same field holds the combiner box cables of a central plant, which carry DC, so only the
  // label changes.
  if (s.ac_cable_m > 0)
    row(s.central ? "DC cable length (SMB → Central Inv.)" : "AC cable length", length_text(s.ac_cable_m));
  if (s.ac_trench_m > 0)
    row(s.central ? "DC cable trench (SMB → Central Inv.)" : "AC cable trench length",
        length_text(s.ac_trench_m));
  return rows;
}

std::optional<EnergyFigures> energy_figures(const json* energy) {
  if (!energy || !energy->is_object()) return std::nullopt;
  const auto year_1 = optional_number(*energy, "year_1_energy_kwh");
  // A first-year yield that is missing, zero or negative means no energy figures at all. The other
  // values may be missing one by one.
  if (!year_1 || *year_1 <= 0) return std::nullopt;
  return EnergyFigures{*year_1, optional_number(*energy, "p50_year_1_kwh"),
                       optional_number(*energy, "p90_year_1_kwh"),
                       optional_number(*energy, "annual_specific_yield_kwh_kwp"), loss_steps(*energy)};
}

// The inner braces take the number of decimals from the second argument, so fixed(2, 1) gives
// "2.0".
std::string fixed(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

std::string grouped(long long value) {
  // The sign is set aside first so that only digits are counted. Otherwise -123456 would get a
  // comma straight after the minus.
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: in 12345 that is at i = 2,
    // giving "12,345". The test i > 0 prevents a leading comma in 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string length_text(double metres) {
  // Kilometres keep two decimals and metres are rounded to whole ones, so 1,230 gives "1.23 km"
  // and 999.4 gives "999 m".
  if (metres >= 1000) return fixed(metres / 1000, 2) + " km";
  return fmt::format("{} m", std::llround(metres));
}

}  // namespace tessaray::cloud::exports
