/*
 * Runs the hourly energy simulation of a plant and sums the result per hour, month, plot and loss
 * step. Plots are first grouped by geometry, and the loss factors are fixed before the hour loop.
 * Each sunlit hour then goes through two loops: the geometry loop computes DC output per kWp and
 * the chain up to the DC cables, and the plot loop scales it by capacity and applies the inverter,
 * clipping and AC losses. The second loop reads arrays the first has just filled, so their order
 * matters.
 */
#include "cloud/energy/model.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>

#include "cloud/energy/iam.hpp"
#include "cloud/energy/irradiance.hpp"
#include "cloud/energy/row_light.hpp"
#include "cloud/energy/tracking.hpp"
#include "cloud/solar/solar_position.hpp"

namespace tessaray::cloud::energy {
namespace {

// Plots that share a geometry share one hourly calculation per kWp.
struct Geometry {
  bool tracker;
  double tilt, azimuth;
  RowGeometry rows;
  // Rounds tilt to 0.01°, azimuth to 1° and lengths to 1 mm. Plots that agree after rounding are
  // all calculated with the geometry of the first one found.
  auto key() const {
    return std::tuple(tracker, std::lround(tilt * 100), std::lround(azimuth),
                      std::lround(rows.width_m * 1000), std::lround(rows.pitch_m * 1000),
                      std::lround(rows.height_m * 1000), rows.sections, rows.cell_rows);
  }
};

std::size_t at(Step s) { return static_cast<std::size_t>(s); }

}  // namespace

// Negative times are floored, not truncated: t = -1 gives day -1 and so December. The day count is
// shifted to start on 1 March of year 0, which puts the leap day at the end of the counted year.
int month_of(std::int64_t t) {
  // Civil date from days since the epoch (H. Hinnant's algorithm).
  std::int64_t z = (t >= 0 ? t : t - 86399) / 86400 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0, so 10 and 11 are January and February. For t = 0, doy is 306 and
  // mp is 10, which returns 1.
  const unsigned mp = (5 * doy + 2) / 153;
  return static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

Simulation simulate(const weather::Series& w, const Site& site, const std::vector<PlotPlant>& plots,
                    const EnergyParams& p) {
  Simulation sim;
  // Assumes one row per hour; a leap year of 8784 rows counts as 1.0027 years.
  sim.years_of_data = static_cast<double>(w.hours.size()) / 8760.0;
  sim.plot_ac_kwh.assign(plots.size(), 0.0);
  // One plot without an AC capacity makes the plant total unknown, reported as 0 rather than as a
  // partial sum.
  bool ac_known = !plots.empty();
  for (const auto& plot : plots) {
    sim.capacity_kwp += plot.capacity_kwp;
    sim.ac_capacity_kw += plot.ac_kw;
    ac_known = ac_known && plot.ac_kw > 0;
  }
  if (!ac_known) sim.ac_capacity_kw = 0;

  // Geometries, the plots of each and their capacity.
  std::vector<Geometry> geometries;
  std::vector<std::size_t> geometry_of(plots.size());
  std::vector<double> geometry_kwp;
  {
    std::map<decltype(Geometry{}.key()), std::size_t> index;
    for (std::size_t i = 0; i < plots.size(); ++i) {
      const Geometry g{plots[i].tracker, plots[i].tilt_deg, plots[i].azimuth_deg, plots[i].rows};
      // The current size is the index the new geometry will get, so it must be read before the
      // push_back below.
      auto [it, added] = index.try_emplace(g.key(), geometries.size());
      if (added) {
        geometries.push_back(g);
        geometry_kwp.push_back(0);
      }
      geometry_of[i] = it->second;
      geometry_kwp[it->second] += plots[i].capacity_kwp;
    }
  }
  std::vector<RowTable> tables;
  tables.reserve(geometries.size());
  for (const auto& g : geometries) tables.emplace_back(g.rows);

  // Stays empty for the other settings, which then use the physical modifier.
  std::optional<IncidenceModifier> own_iam;
  if (p.iam == EnergyParams::Iam::profile)
    own_iam.emplace([&](double aoi) { return profile_iam(p.iam_profile, aoi); });
  else if (p.iam == EnergyParams::Iam::none)
    own_iam.emplace();
  const IncidenceModifier& iam = own_iam ? *own_iam : IncidenceModifier::physical();

  const auto sandia = sandia_coefficients(p.sandia_mounting_type);
  const double soiling = 1 - p.soiling_loss_pct / 100, mismatch = 1 - p.mismatch_loss_pct / 100,
               other_shading = 1 - p.shading_loss_pct / 100, dc_cables = 1 - p.dc_cable_loss_pct / 100;
  // The chain below applies these same factors one by one. A loss added here must be added there
  // too, or the chain will no longer end at the simulated DC energy.
  const double dc_losses = soiling * mismatch * other_shading * dc_cables;
  const double inverter = p.inverter_efficiency_pct / 100;
  const double ac_cables = 1 - p.ac_cable_loss_pct / 100, transformer = 1 - p.transformer_loss_pct / 100,
               other = 1 - p.other_loss_pct / 100, availability = p.availability_pct / 100;
  // Used only for the unclipped energy; the plot loop repeats the four factors singly for the
  // chain.
  const double ac_losses = ac_cables * transformer * other * availability;
  const double mu = p.mu_pmpp_pct_per_c / 100;
  // Zero for a monofacial module, which switches off the rear in row_light and in rear_factor
  // alike.
  const double bifacial = p.is_bifacial ? p.bifaciality_factor : 0.0;
  const double rear_factor =
      bifacial * (1 - p.rear_structure_shading_pct / 100) * (1 - p.rear_mismatch_pct / 100);
  // Standard-atmosphere pressure in hPa at the site's elevation, about 899 at 1000 m, for the sun
  // position.
  const double pressure = 1013.25 * std::pow(1 - 2.25577e-5 * site.elevation_m, 5.25588);

  // Scratch values of the current hour, one per geometry, overwritten on each sunlit pass.
  std::vector<double> per_kwp(geometries.size()), poa_of(geometries.size()), stc_of(geometries.size());
  auto& chain = sim.chain;
  sim.hours.reserve(w.hours.size());
  for (const auto& h : w.hours) {
    const double temp = std::isfinite(h.temp_c) ? h.temp_c : p.ambient_temp_avg_c;
    const double wind = std::isfinite(h.wind_m_s) ? std::max(0.0, h.wind_m_s) : p.sandia_wind_speed_m_s;
    // With 0.0 as the first argument, a NaN reading also becomes 0, because the comparison with
    // NaN is false.
    const double ghi = std::max(0.0, h.ghi);
    HourOut out{h.stamp, h.sun_time, ghi, 0, 0};
    const int month = month_of(h.stamp) - 1;
    // A mean W/m² over one hour, divided by 1000, is kWh/m².
    sim.month_ghi_kwh_m2[month] += ghi / 1000;
    chain[at(Step::horizontal)] += ghi / 1000 * sim.capacity_kwp;
    // Dark hours are still recorded, so sim.hours keeps one entry per weather row.
    if (ghi <= 0) {
      sim.hours.push_back(out);
      continue;
    }
    const auto sun = solar::sun_position(
        h.sun_time, {site.latitude_deg, site.longitude_deg, site.elevation_m, pressure, temp});
    // The hour's GHI is already in the first chain step and the monthly sum, so light recorded
    // with the sun down shows up as a loss at the plane-of-array step.
    if (sun.zenith_deg >= 90) {
      sim.hours.push_back(out);
      continue;
    }
    const double i0 = extraterrestrial_normal(sun.earth_sun_au);
    const double cz = std::cos(sun.zenith_deg * std::numbers::pi / 180);
    double dni = h.dni, dhi = h.dhi;
    if (!std::isfinite(dni) && !std::isfinite(dhi)) {
      const auto split = erbs(ghi, sun.zenith_deg, i0);
      dni = split.dni;
      dhi = split.dhi;
    } else if (!std::isfinite(dni)) {
      // Below cz = 0.05, a zenith of about 87°, the division would magnify small errors, so the
      // beam is dropped. Otherwise ghi 500, dhi 100 and cz 0.5 give 800.
      dni = cz > 0.05 ? std::max(0.0, ghi - dhi) / cz : 0.0;
    } else if (!std::isfinite(dhi)) {
      dhi = std::max(0.0, ghi - dni * cz);
    }
    const Sky sky = make_sky(sun.zenith_deg, sun.azimuth_deg, ghi, std::max(0.0, dni), std::max(0.0, dhi), i0,
                             p.ground_albedo);

    for (std::size_t g = 0; g < geometries.size(); ++g) {
      const auto& geo = geometries[g];
      // For trackers `tilt` is the rotation limit and the plane changes every hour; the stored
      // azimuth is not used.
      const Plane plane = geo.tracker ? tracker_plane(tracker_rotation(sun.zenith_deg, sun.azimuth_deg,
                                                                       geo.tilt, geo.rows.gcr(), true))
                                      : Plane{geo.tilt, geo.azimuth};
      const auto light = row_light(sky, plane, tables[g], iam, bifacial > 0);
      // The irradiance the cells turn into power, with the rear already discounted; it also drives
      // the cell temperature.
      const double cells = light.front.effective + rear_factor * light.rear.effective;
      const double t_cell = sandia_cell_temperature(cells, temp, wind, sandia);
      // With a coefficient of -0.35 %/°C and cells at 45 °C this is 1 - 0.0035 · 20 = 0.93. Cells
      // below 25 °C gain, and the floor prevents negative power.
      const double heat = std::max(0.0, 1 + mu * (t_cell - 25));
      const double dc_stc = cells / 1000 * dc_losses;  // kW per kWp
      poa_of[g] = light.front.open_field;
      per_kwp[g] = dc_stc * heat;
      stc_of[g] = dc_stc;

      const double kwp = geometry_kwp[g];
      // Running energy of this geometry: each line below multiplies it by one factor and adds the
      // result, so their order decides how much loss each step is charged.
      double e = cells / 1000 * soiling * kwp;
      chain[at(Step::plane_of_array)] += light.front.open_field / 1000 * kwp;
      chain[at(Step::rows)] += light.front.rows / 1000 * kwp;
      chain[at(Step::incidence_angle)] += light.front.effective / 1000 * kwp;
      chain[at(Step::rear_side)] += cells / 1000 * kwp;
      chain[at(Step::soiling)] += e;
      chain[at(Step::temperature)] += (e *= heat);
      chain[at(Step::mismatch)] += (e *= mismatch);
      chain[at(Step::other_shading)] += (e *= other_shading);
      chain[at(Step::dc_cables)] += (e *= dc_cables);
    }
    // Plots: DC, inverter, clipping, AC losses.
    double weighted_poa = 0;
    double stc = 0, dc_total = 0;
    for (std::size_t i = 0; i < plots.size(); ++i) {
      const auto g = geometry_of[i];
      const double kwp = plots[i].capacity_kwp;
      const double dc = per_kwp[g] * kwp;
      dc_total += dc;
      stc += stc_of[g] * kwp;
      weighted_poa += poa_of[g] * kwp;
      double ac = dc * inverter;
      chain[at(Step::inverter)] += ac;
      // Taken before the cap, so the difference from the final AC energy is what clipping costs.
      sim.unclipped_ac_kwh += ac * ac_losses;
      // Over one hour kWh equals mean kW, so the energy compares directly with the capacity: 1176
      // against a 1000 kW inverter leaves 1000.
      if (plots[i].ac_kw > 0) ac = std::min(ac, plots[i].ac_kw);
      chain[at(Step::clipping)] += ac;
      chain[at(Step::ac_cables)] += (ac *= ac_cables);
      chain[at(Step::transformer)] += (ac *= transformer);
      chain[at(Step::other)] += (ac *= other);
      chain[at(Step::availability)] += (ac *= availability);
      sim.plot_ac_kwh[i] += ac;
      out.ac_kwh += ac;
    }
    out.poa = sim.capacity_kwp > 0 ? weighted_poa / sim.capacity_kwp : 0;
    sim.dc_kwh += dc_total;
    sim.dc_stc_kwh += stc;
    sim.month_ac_kwh[month] += out.ac_kwh;
    sim.month_reference_kwh[month] += out.poa / 1000 * sim.capacity_kwp;
    sim.hours.push_back(out);
  }
  // Only a copy; loss_chain_json applies the first-year factor.
  chain[at(Step::degradation)] = chain[at(Step::availability)];
  return sim;
}

}  // namespace tessaray::cloud::energy
