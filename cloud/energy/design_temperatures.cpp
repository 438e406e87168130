/*
 * Finds the weather year for a run and reduces such a year to two design temperatures. The
 * reduction is a single pass over the hours that keeps a running minimum of ambient and a running
 * maximum of cell temperature, with one plot's mounting standing for the whole run. The lookup
 * tries the run's own file first, then the typical-year source. Both functions report failure as
 * an empty optional.
 */
#include "cloud/energy/design_temperatures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cloud/energy/energy_params.hpp"
#include "cloud/energy/irradiance.hpp"
#include "cloud/energy/plant.hpp"
#include "cloud/energy/tracking.hpp"
#include "cloud/solar/solar_position.hpp"

namespace tessaray::cloud::energy {

std::optional<DesignTemperatureReading> design_temperatures(const weather::Series& w,
                                                            const std::vector<PlotInput>& plots,
                                                            const nlohmann::json& params) {
  if (!w.has_temp) return std::nullopt;
  std::optional<PlotPlant> plant;
  // A failed attempt leaves `plant` empty, so the one test after the loop also covers an empty
  // plot list.
  for (const auto& p : plots)
    if (p.figures && p.boundary && (plant = plot_plant(p.plot_index, *p.figures, *p.boundary, params))) break;
  if (!plant) return std::nullopt;

  const auto e = energy_params(params);
  const auto sandia = sandia_coefficients(e.sandia_mounting_type);
  const double bifacial = e.is_bifacial ? e.bifaciality_factor : 0.0;
  const double elevation = w.elevation_m.value_or(0.0);
  // Standard-atmosphere pressure in hPa: 1013.25 at sea level, about 899 at 1,000 m.
  const double pressure = 1013.25 * std::pow(1 - 2.25577e-5 * elevation, 5.25588);
  // The infinities mean "no hour counted yet"; the finite check after the loop relies on them.
  double coldest = std::numeric_limits<double>::infinity();
  double hottest = -std::numeric_limits<double>::infinity();
  for (const auto& h : w.hours) {
    // A NaN `ghi` also becomes 0 here, because `std::max` keeps its first argument when the
    // comparison is false, so the hour is skipped as dark.
    const double ghi = std::max(0.0, h.ghi);
    if (ghi <= 0 || !std::isfinite(h.temp_c)) continue;
    const auto sun = solar::sun_position(
        h.sun_time, {plant->latitude_deg, plant->longitude_deg, elevation, pressure, h.temp_c});
    if (sun.zenith_deg >= 90) continue;
    coldest = std::min(coldest, h.temp_c);

    // The plane-of-array irradiance as the model takes it.
    const double i0 = extraterrestrial_normal(sun.earth_sun_au);
    const double cz = std::cos(sun.zenith_deg * std::numbers::pi / 180);
    // Missing components are rebuilt from ghi = dni · cz + dhi; only when both are missing is the
    // split estimated.
    double dni = h.dni, dhi = h.dhi;
    if (!std::isfinite(dni) && !std::isfinite(dhi)) {
      const auto split = erbs(ghi, sun.zenith_deg, i0);
      dni = split.dni;
      dhi = split.dhi;
    } else if (!std::isfinite(dni)) {
      // With ghi 500, dhi 100 and cz 0.5 this gives 800. Near the horizon the division would blow
      // up, so beam is 0 once cz is 0.05 or less.
      dni = cz > 0.05 ? std::max(0.0, ghi - dhi) / cz : 0.0;
    } else if (!std::isfinite(dhi)) {
      dhi = std::max(0.0, ghi - dni * cz);
    }
    dni = std::max(0.0, dni);
    dhi = std::max(0.0, dhi);
    const Plane plane = plant->tracker ? tracker_plane(tracker_rotation(sun.zenith_deg, sun.azimuth_deg,
                                                                        plant->tilt_deg, plant->gcr, true))
                                       : Plane{plant->tilt_deg, plant->azimuth_deg};
    const double cos_aoi = cos_incidence(plane, sun.zenith_deg, sun.azimuth_deg);
    // With the sun behind the plane the beam term is 0, but sky and ground light still count.
    const double front = dni * std::max(0.0, cos_aoi) +
                         perez_sky_diffuse(plane, cos_aoi, sun.zenith_deg, dni, dhi, i0) +
                         ground_reflected(plane.tilt_deg, ghi, e.ground_albedo);
    const double rear =
        bifacial > 0 ? rear_irradiance(plane.tilt_deg, ghi, dhi, e.ground_albedo, plant->gcr) : 0.0;
    // Clamped because the wind coefficients are negative: a wind below 0 would raise the cell
    // temperature.
    const double wind = std::isfinite(h.wind_m_s) ? std::max(0.0, h.wind_m_s) : e.sandia_wind_speed_m_s;
    hottest = std::max(hottest, sandia_cell_temperature(front + bifacial * rear, h.temp_c, wind, sandia));
  }
  if (!std::isfinite(coldest) || !std::isfinite(hottest)) return std::nullopt;
  return DesignTemperatureReading{coldest, hottest};
}

std::optional<weather::Series> run_weather_year(blob::ObjectStore& objects, const nlohmann::json& params,
                                                const std::vector<PlotInput>& plots,
                                                weather::TypicalYearSource* typical_years) {
  const auto energy = params.is_object() && params.contains("energy") && params["energy"].is_object()
                          ? params["energy"]
                          : nlohmann::json::object();
  if (energy.value("weather_source", "pvgis_api") == "pvgis_file" &&
      energy.contains("weather_csv_blob_url") && energy["weather_csv_blob_url"].is_string()) {
    // A bad reference, a failed read or an unparsable file all fall through to the typical year.
    const auto object = objects.parse_reference(energy["weather_csv_blob_url"].get<std::string>());
    const auto bytes = object ? objects.read_all(object->first, object->second) : std::nullopt;
    if (bytes)
      if (auto series = weather::read_weather_csv(*bytes)) return std::move(*series);
  }
  if (!typical_years) return std::nullopt;
  for (const auto& p : plots) {
    if (!p.boundary || !p.boundary->contains("coords")) continue;
    double lat = 0, lon = 0;
    int n = 0;
    for (const auto& c : (*p.boundary)["coords"])
      if (c.is_array() && c.size() >= 2 && c[0].is_number() && c[1].is_number()) {
        // Points are [longitude, latitude]; the site is the plain mean of the vertices, not an
        // area centroid.
        lon += c[0].get<double>();
        lat += c[1].get<double>();
        ++n;
      }
    if (n == 0) continue;
    auto year = typical_years->typical_year(lat / n, lon / n);
    // Only the first plot with usable coordinates is asked; later plots are not tried when its
    // lookup fails.
    if (!year) return std::nullopt;
    return std::move(year->series);
  }
  return std::nullopt;
}

}  // namespace tessaray::cloud::energy
