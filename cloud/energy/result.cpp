/*
 * Builds the JSON result of a run from the simulation's sums. The year-1 energy is the base for
 * the lifetime projection, the exceedance values and the yield ratios; monthly and per-plot
 * energies start from their own sums and get the same division by the years of data and the same
 * first-year degradation. Ratios to a capacity or reference energy that is not positive are
 * reported as zero. Computed figures are rounded only as they enter the document, so sums and
 * ratios work on unrounded values.
 */
#include "cloud/energy/result.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

// Dividing by the inverse keeps decimal steps exact in print.
double round_to(double v, double step) { return std::round(v / step) / (1 / step); }

}  // namespace

// Picks one of three rational approximations by where p lies, then corrects the result once. At p
// = 0 or 1 the logarithm is infinite and the result is not a number, so callers must stay strictly
// between; energy_result clamps its levels for this.
double normal_quantile(double p) {
  // Coefficients run from the highest power down, as the nested products below use them: a over b
  // for the middle range, c over d for both tails. The denominators' constant term is 1 and is not
  // stored.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double low = 0.02425;
  double x;
  if (p < low) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p <= 1 - low) {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  } else {
    // The distribution is symmetric, so the upper tail is the lower one taken at 1 - p with the
    // sign turned.
    const double q = std::sqrt(-2 * std::log(1 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  // One step of Halley's method against the exact distribution function.
  const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
  // The error in probability divided by the normal density at x is the Newton step; the divisor in
  // the return adds the curvature term that makes it Halley's.
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

double year_1_kwh(const Simulation& sim, const EnergyParams& p) {
  double total = 0;
  for (const auto& h : sim.hours) total += h.ac_kwh;
  // The hours may span several years. With 3 years summing to 3,060,000 kWh and 2 % first-year
  // degradation, the typical year is 1,020,000 kWh and the result 999,600 kWh.
  const double typical = sim.years_of_data > 0 ? total / sim.years_of_data : 0;
  return typical * (1 - p.first_year_degradation_pct / 100);
}

nlohmann::json energy_result(const Simulation& sim, const EnergyParams& p, const ResultContext& ctx) {
  using nlohmann::json;
  // The fallback of 1 only keeps the divisions below defined.
  const double years = sim.years_of_data > 0 ? sim.years_of_data : 1;
  const double first_year = 1 - p.first_year_degradation_pct / 100;
  const double year_1 = year_1_kwh(sim, p);
  const double kwp = sim.capacity_kwp;

  json yearly = json::array();
  double lifetime = 0;
  for (int y = 0; y < p.plant_lifetime_years; ++y) {
    // The exponent starts at 0, so the first entry is year 1 itself and annual degradation begins
    // with the second. At 0.5 % a year the third entry is year 1 times 0.995², or 0.990025.
    const double e = year_1 * std::pow(1 - p.annual_degradation_pct / 100, y);
    lifetime += e;
    yearly.push_back(round_to(e / 1000, 1e-3));
  }

  // Exceedance: the energy exceeded with probability P is P50·(1 + σ·Φ⁻¹(1 − P)).
  const double sigma = p.combined_uncertainty_pct / 100;
  double at_level[3];
  for (int i = 0; i < 3; ++i) {
    // Levels are percentages; holding them within 1 to 99 keeps the quantile finite.
    const double level = std::clamp(p.p_exceedance[i], 1.0, 99.0) / 100;
    // For a level of 90 and 8 % uncertainty the quantile at 0.1 is about -1.28, so the value is
    // about 0.897 of year 1. A level of 50 gives year 1 itself. A large uncertainty could push the
    // result below zero, hence the floor.
    at_level[i] = std::max(0.0, year_1 * (1 + sigma * normal_quantile(1 - level)));
  }

  double reference = 0, ghi = 0;
  for (int m = 0; m < 12; ++m) {
    reference += sim.month_reference_kwh[m];
    ghi += sim.month_ghi_kwh_m2[m];
  }
  json monthly = json::array();
  for (int m = 0; m < 12; ++m) {
    // Month sums cover all the years of data. With 1,000 kWp, a month of 120,000 kWh against a
    // reference of 150,000 kWh gives a ratio of 80 %, and the reference divided by the capacity
    // gives 150 kWh/m².
    const double e = sim.month_ac_kwh[m] / years * first_year;
    const double ref = sim.month_reference_kwh[m] / years;
    monthly.push_back({{"month", m + 1},
                       {"energy_mwh", round_to(e / 1000, 1e-3)},
                       {"pr_pct", ref > 0 ? round_to(e / ref * 100, 0.01) : 0.0},
                       {"ghi_kwh_m2", round_to(sim.month_ghi_kwh_m2[m] / years, 0.01)},
                       {"poa_kwh_m2", kwp > 0 ? round_to(ref / kwp, 0.01) : 0.0}});
  }
  // No degradation factor is applied to the reference, while year_1 carries one, so the
  // performance ratio includes the first-year loss.
  const double annual_reference = reference / years;

  json per_plot = json::array(), per_plot_detail = json::array();
  // The plots of the context and sim.plot_ac_kwh are matched by position, so both must be in the
  // same order and the latter at least as long.
  for (std::size_t i = 0; i < ctx.plots.size(); ++i) {
    per_plot.push_back(round_to(ctx.plots[i].capacity_kwp, 1e-3));
    per_plot_detail.push_back(
        {{"plot_index", ctx.plots[i].plot_index},
         {"name", ctx.plots[i].name},
         {"capacity_kwp", round_to(ctx.plots[i].capacity_kwp, 1e-3)},
         {"ac_capacity_kw", ctx.plots[i].ac_kw > 0 ? json(ctx.plots[i].ac_kw) : json(nullptr)},
         {"rows",
          {{"gcr", round_to(ctx.plots[i].rows.gcr(), 1e-4)},
           {"collector_width_m", round_to(ctx.plots[i].rows.width_m, 1e-3)},
           {"pitch_m", round_to(ctx.plots[i].rows.pitch_m, 1e-3)},
           {"height_m", round_to(ctx.plots[i].rows.height_m, 1e-3)}}},
         {"year_1_energy_kwh", round_to(sim.plot_ac_kwh[i] / years * first_year, 0.1)}});
  }

  // 950 kWh against 1,000 kWh in dc_stc_kwh is a loss of 5 %; the figure turns negative when
  // dc_kwh is the larger.
  const double temperature_loss = sim.dc_stc_kwh > 0 ? (1 - sim.dc_kwh / sim.dc_stc_kwh) * 100 : 0;
  double ac_total = 0;
  // Summed afresh because year_1 is already divided by the years and degraded, while the unclipped
  // energy is compared here as a raw total.
  for (const auto& h : sim.hours) ac_total += h.ac_kwh;
  const double clipping_loss = sim.unclipped_ac_kwh > 0 ? (1 - ac_total / sim.unclipped_ac_kwh) * 100 : 0;

  // Each entry is a pair that begins with a string, which makes nlohmann::json build an object;
  // the list of plain numbers under p_exceedance_levels becomes an array.
  return {
      {"plant_capacity_kwp", round_to(kwp, 1e-3)},
      {"irradiance_source", ctx.irradiance_source},
      {"annual_specific_yield_kwh_kwp", kwp > 0 ? round_to(year_1 / kwp, 0.01) : 0.0},
      {"year_1_energy_kwh", round_to(year_1, 0.1)},
      {"lifetime_energy_kwh", round_to(lifetime, 0.1)},
      {"p50_year_1_kwh", round_to(at_level[0], 0.1)},
      {"p75_year_1_kwh", round_to(at_level[1], 0.1)},
      {"p90_year_1_kwh", round_to(at_level[2], 0.1)},
      {"p_exceedance_levels", {p.p_exceedance[0], p.p_exceedance[1], p.p_exceedance[2]}},
      {"cuf_pct", kwp > 0 ? round_to(year_1 / (kwp * 8760) * 100, 0.01) : 0.0},
      {"cuf_basis", "dc_capacity_kwp"},
      {"performance_ratio", annual_reference > 0 ? round_to(year_1 / annual_reference, 1e-4) : 0.0},
      {"monthly", std::move(monthly)},
      {"yearly_25yr", std::move(yearly)},
      {"site",
       {{"latitude", ctx.site.latitude_deg},
        {"longitude", ctx.site.longitude_deg},
        {"elevation_m", ctx.site.elevation_m},
        {"weather_file_type", ctx.weather_file_type.empty() ? json(nullptr) : json(ctx.weather_file_type)},
        {"weather_hours", sim.hours.size()},
        {"annual_ghi_kwh_m2", round_to(ghi / years, 0.01)},
        {"annual_poa_kwh_m2", kwp > 0 ? round_to(annual_reference / kwp, 0.01) : 0.0},
        {"ac_capacity_kw", sim.ac_capacity_kw > 0 ? json(sim.ac_capacity_kw) : json(nullptr)}}},
      {"per_plot_capacity_kwp", std::move(per_plot)},
      {"per_plot", std::move(per_plot_detail)},
      {"losses",
       {{"soiling_pct", p.soiling_loss_pct},
        {"mismatch_pct", p.mismatch_loss_pct},
        {"shading_pct", p.shading_loss_pct},
        {"dc_cable_pct", p.dc_cable_loss_pct},
        {"inverter_efficiency_pct", p.inverter_efficiency_pct},
        {"ac_cable_pct", p.ac_cable_loss_pct},
        {"transformer_pct", p.transformer_loss_pct},
        {"other_pct", p.other_loss_pct},
        {"availability_pct", p.availability_pct},
        {"first_year_degradation_pct", p.first_year_degradation_pct},
        {"annual_degradation_pct", p.annual_degradation_pct},
        {"modelled_temperature_loss_pct", round_to(temperature_loss, 0.01)},
        {"clipping_loss_pct", round_to(clipping_loss, 0.01)},
        {"incidence_angle_model", p.iam == EnergyParams::Iam::profile ? "module_profile"
                                  : p.iam == EnergyParams::Iam::none  ? "none"
                                                                      : "physical"},
        {"rear_structure_shading_pct", p.is_bifacial ? json(p.rear_structure_shading_pct) : json(nullptr)},
        {"rear_mismatch_pct", p.is_bifacial ? json(p.rear_mismatch_pct) : json(nullptr)}}},
      {"loss_chain", loss_chain_json(sim.chain, years, first_year, kwp, p.is_bifacial)},
  };
}

}  // namespace tessaray::cloud::energy
