// A whole year on a synthetic clear sky, where the answers can be reasoned about.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "cloud/energy/energy_step.hpp"
#include "cloud/energy/model.hpp"
#include "cloud/energy/result.hpp"
#include "cloud/solar/solar_position.hpp"

using namespace tessaray::cloud;
using namespace tessaray::cloud::energy;
using nlohmann::json;

namespace {

constexpr double lat = 30, lon = 0;

// 2023 (not a leap year) at 30° N, 0° E: GHI of the Haurwitz clear sky,
// 1098·cos z·e^(−0.057 / cos z), each generic row the mean of the hour it begins; 20 °C, 2 m/s.
weather::Series clear_year(bool with_temperature = true) {
  weather::Series s;
  s.file_type = "generic";
  s.has_temp = with_temperature;
  const std::int64_t start = 1672531200;  // 2023-01-01T00:00Z
  for (int h = 0; h < 8760; ++h) {
    weather::Hour hour;
    hour.stamp = start + h * 3600;
    hour.sun_time = static_cast<double>(hour.stamp) + 1800;
    const auto sun = solar::sun_position(hour.sun_time, {lat, lon});
    const double cz = std::cos(sun.zenith_deg * M_PI / 180);
    hour.ghi = cz > 0 ? 1098 * cz * std::exp(-0.057 / cz) : 0;
    if (with_temperature) {
      hour.temp_c = 20;
      hour.wind_m_s = 2;
    }
    s.hours.push_back(hour);
  }
  return s;
}

json square_plot(double lat0, double lon0) {
  return {{"name", "Plot A"},
          {"coords", {{lon0, lat0}, {lon0 + 0.01, lat0}, {lon0 + 0.01, lat0 + 0.01}, {lon0, lat0 + 0.01}}}};
}

json lossless() {
  return {{"inverter_efficiency_pct", 100},  {"dc_cable_loss_pct", 0},      {"ac_cable_loss_pct", 0},
          {"soiling_loss_pct", 0},           {"mismatch_loss_pct", 0},      {"shading_loss_pct", 0},
          {"availability_pct", 100},         {"transformer_loss_pct", 0},   {"other_loss_pct", 0},
          {"first_year_degradation_pct", 0}, {"annual_degradation_pct", 0}, {"mu_pmpp_pct_per_c", 0}};
}

json layout_params(const json& energy, const std::string& design = "fixed_tilt", bool bifacial = false) {
  return {{"design_type", design},
          {"module",
           {{"length", 2.38},
            {"width", 1.13},
            {"wattage", 580},
            {"is_bifacial", bifacial},
            {"bifaciality_factor", 0.7}}},
          {"table", {{"rows_per_table", 2}, {"orientation", "portrait"}, {"modules_in_row", 28}}},
          {"tracker_max_angle_deg", 55},
          {"tracker_pitch_ew_m", 5.5},
          {"tracker_modules_across", 1},
          {"tracker_orientation", "portrait"},
          {"energy", energy}};
}

json figures(const std::string& design, double mwp, double ac_mw = 0) {
  return {{"design_type", design},
          {"total_capacity_mwp", mwp},
          {"tilt_angle_deg", design == "fixed_tilt" ? 25.0 : 55.0},
          {"row_pitch_m", 11.9},
          {"plant_ac_capacity_mw", ac_mw}};
}

json run(const weather::Series& w, const json& params, const json& fig, std::string* csv = nullptr) {
  const auto boundary = square_plot(lat - 0.005, lon - 0.005);
  EnergyStepInput in{&params, {{0, &fig, &boundary}}, &w, "manual"};
  auto out = run_energy_step(in);
  EXPECT_TRUE(out) << (out ? "" : out.error());
  if (!out) return {};
  if (csv) *csv = out->quarter_hour_csv;
  return out->result;
}

}  // namespace

TEST(ClearSkyYear, ALosslessPlantTurnsAllTheLightReachingItsCellsIntoEnergy) {
  const auto w = clear_year();
  const auto r = run(w, layout_params(lossless()), figures("fixed_tilt", 1.0));
  // No losses, no temperature effect: the yield is the light that reaches the cells past the rows
  // and the glass, and the performance ratio is that light over the plane's open-field irradiation.
  const auto& chain = r["loss_chain"];
  const double poa = chain[1]["energy_kwh"], cells = chain[3]["energy_kwh"];
  EXPECT_EQ(chain[3]["step"], "incidence_angle");
  EXPECT_NEAR(r["performance_ratio"].get<double>(), cells / poa, 1e-3);
  EXPECT_NEAR(r["year_1_energy_kwh"].get<double>(), cells, 1.0);
  EXPECT_NEAR(poa / 1000, r["site"]["annual_poa_kwh_m2"].get<double>(), 0.01);
  // Rows at GCR 0.4 and the glass take a few per cent under a clear sky.
  EXPECT_GT(cells / poa, 0.93);
  EXPECT_LT(cells / poa, 0.99);
  // A 25° plane facing south at 30° N catches more over the year than the horizontal.
  EXPECT_GT(r["site"]["annual_poa_kwh_m2"].get<double>(), r["site"]["annual_ghi_kwh_m2"].get<double>());
  // A Haurwitz year at 30° N is about 2,300 kWh/m² on the horizontal.
  EXPECT_GT(r["site"]["annual_ghi_kwh_m2"].get<double>(), 2000);
  EXPECT_LT(r["site"]["annual_ghi_kwh_m2"].get<double>(), 2600);
  EXPECT_EQ(r["plant_capacity_kwp"], 1000);
  EXPECT_NEAR(r["cuf_pct"].get<double>(), r["year_1_energy_kwh"].get<double>() / (1000 * 8760) * 100, 0.01);
  double months = 0;
  for (const auto& m : r["monthly"]) months += m["energy_mwh"].get<double>();
  EXPECT_NEAR(months * 1000, r["year_1_energy_kwh"].get<double>(), 6);  // twelve months, each to 1 kWh
  // The solstices: the sun is higher in June, yet December's tilted plane keeps up better than
  // the horizontal does.
  EXPECT_GT(r["monthly"][5]["ghi_kwh_m2"].get<double>(), r["monthly"][11]["ghi_kwh_m2"].get<double>());
}

TEST(ClearSkyYear, LossesTemperatureDegradationAndExceedance) {
  const auto w = clear_year();
  const auto ideal = run(w, layout_params(lossless()), figures("fixed_tilt", 1.0));
  json energy = json::object();  // the form's defaults
  const auto r = run(w, layout_params(energy), figures("fixed_tilt", 1.0));
  const double y1 = r["year_1_energy_kwh"];
  // The loss chain of the defaults, without temperature: 0.98·0.99·0.99·0.99 · 0.97 · 0.99·0.99·0.98 · 0.99,
  // and a 1 % first-year degradation.
  const double chain = 0.98 * 0.99 * 0.99 * 0.99 * 0.97 * 0.99 * 0.99 * 0.98 * 0.99 * 0.99;
  const double temperature = r["losses"]["modelled_temperature_loss_pct"].get<double>() / 100;
  EXPECT_GT(temperature, 0.03);  // warm cells under a clear sky at 20 °C
  EXPECT_LT(temperature, 0.10);
  EXPECT_NEAR(y1 / ideal["year_1_energy_kwh"].get<double>(), chain * (1 - temperature), 0.003);
  // Lifetime: 25 years, each 0.4 % below the one before.
  ASSERT_EQ(r["yearly_25yr"].size(), 25u);
  EXPECT_NEAR(r["yearly_25yr"][0].get<double>(), y1 / 1000, 1e-3);
  EXPECT_NEAR(r["yearly_25yr"][24].get<double>(), y1 / 1000 * std::pow(0.996, 24), 1e-3);
  double lifetime = 0;
  for (const auto& y : r["yearly_25yr"]) lifetime += y.get<double>() * 1000;
  EXPECT_NEAR(r["lifetime_energy_kwh"].get<double>(), lifetime, 25);  // the years are rounded to 1 kWh
  // P50 is the expectation; P90 is 1.2816 σ below it.
  EXPECT_NEAR(r["p50_year_1_kwh"].get<double>(), y1, 0.1);
  EXPECT_NEAR(r["p90_year_1_kwh"].get<double>(), y1 * (1 - 0.05 * 1.2815516), 0.2);
  EXPECT_NEAR(r["p75_year_1_kwh"].get<double>(), y1 * (1 - 0.05 * 0.6744898), 0.2);
  // A 30-year plant has 30 entries.
  json longer = {{"plant_lifetime_years", 30}};
  EXPECT_EQ(run(w, layout_params(longer), figures("fixed_tilt", 1.0))["yearly_25yr"].size(), 30u);
}

TEST(ClearSkyYear, TrackersBifacialRearAndClipping) {
  const auto w = clear_year();
  const double fixed = run(w, layout_params(lossless()), figures("fixed_tilt", 1.0))["year_1_energy_kwh"];
  const double tracker = run(w, layout_params(lossless(), "single_axis_tracker"),
                             figures("single_axis_tracker", 1.0))["year_1_energy_kwh"];
  // Under clear skies a tracker gains 15 to 35 % over a fixed plane at this latitude.
  EXPECT_GT(tracker / fixed, 1.15);
  EXPECT_LT(tracker / fixed, 1.35);

  auto energy = lossless();
  energy["ground_albedo"] = 0.25;
  const double bifacial =
      run(w, layout_params(energy, "fixed_tilt", true), figures("fixed_tilt", 1.0))["year_1_energy_kwh"];
  EXPECT_GT(bifacial / fixed, 1.03);
  EXPECT_LT(bifacial / fixed, 1.15);

  // A 1 MWp plot on 0.6 MW of inverters never delivers more than 0.6 MWh in an hour.
  std::string csv;
  const auto clipped = run(w, layout_params(lossless()), figures("fixed_tilt", 1.0, 0.6), &csv);
  EXPECT_LT(clipped["year_1_energy_kwh"].get<double>(), fixed);
  EXPECT_GT(clipped["losses"]["clipping_loss_pct"].get<double>(), 1);
  EXPECT_EQ(clipped["site"]["ac_capacity_kw"], 600);
}

TEST(ClearSkyYear, QuarterHourSeriesCoversTheYearAndSumsToYearOne) {
  const auto w = clear_year();
  std::string csv;
  const auto r = run(w, layout_params(json::object()), figures("fixed_tilt", 1.0), &csv);
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "DateTime,GHI_W_m2,GTI_W_m2,Energy_kWh");
  int rows = 0;
  double energy = 0, peak_ghi = 0;
  std::string first, last, noon;
  while (std::getline(in, line)) {
    if (rows == 0) first = line;
    last = line;
    ++rows;
    std::istringstream f(line);
    std::string t, g, p, e;
    std::getline(f, t, ',');
    std::getline(f, g, ',');
    std::getline(f, p, ',');
    std::getline(f, e, ',');
    energy += std::stod(e);
    if (std::stod(g) > peak_ghi) {
      peak_ghi = std::stod(g);
      noon = t;
    }
  }
  EXPECT_EQ(rows, 35040);
  EXPECT_EQ(first.substr(0, 16), "2023-01-01 00:00");
  EXPECT_EQ(last.substr(0, 16), "2023-12-31 23:45");
  EXPECT_NEAR(energy, r["year_1_energy_kwh"].get<double>(), 1.0);
  // At 0° E the sun culminates near 12:00 UTC; the hourly means stand at half past, so the
  // brightest quarter lies within half an hour of noon.
  const auto at = noon.substr(11);
  EXPECT_TRUE(at == "11:30" || at == "11:45" || at == "12:00" || at == "12:15") << noon;
}

TEST(ClearSkyYear, WithoutWeatherOrCapacityThereIsNoResult) {
  const weather::Series empty;
  const auto params = layout_params(json::object());
  const auto fig = figures("fixed_tilt", 1.0);
  const auto boundary = square_plot(lat, lon);
  EXPECT_FALSE(run_energy_step({&params, {{0, &fig, &boundary}}, &empty, "manual"}));
  const auto w = clear_year();
  const auto none = figures("fixed_tilt", 0);
  EXPECT_FALSE(run_energy_step({&params, {{0, &none, &boundary}}, &w, "manual"}));
}

TEST(ClearSkyYear, TheLossChainAddsUpToTheYearOneEnergy) {
  const auto w = clear_year();
  for (const bool tracker : {false, true})
    for (const bool bifacial : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (tracker ? "tracker" : "fixed") << (bifacial ? " bifacial" : ""));
      const std::string design = tracker ? "single_axis_tracker" : "fixed_tilt";
      const auto r = run(w, layout_params(json::object(), design, bifacial), figures(design, 1.0, 0.75));
      const auto& chain = r["loss_chain"];
      ASSERT_EQ(chain.size(), bifacial ? 17u : 16u);
      // Each step is the one before it with its change; the last is the year-1 energy.
      double energy = chain[0]["energy_kwh"];
      std::map<std::string, double> change;
      for (std::size_t i = 1; i < chain.size(); ++i) {
        const double pct = chain[i]["change_pct"];
        change[chain[i]["step"]] = pct;
        energy *= 1 + pct / 100;
        EXPECT_NEAR(energy, chain[i]["energy_kwh"].get<double>(), 1e-4 * energy) << chain[i]["step"];
      }
      EXPECT_EQ(chain.back()["step"], "degradation");
      EXPECT_NEAR(chain.back()["energy_kwh"].get<double>(), r["year_1_energy_kwh"].get<double>(), 0.1);
      // The steps agree with the figures reported beside them.
      EXPECT_NEAR(chain[0]["irradiation_kwh_m2"].get<double>(), r["site"]["annual_ghi_kwh_m2"].get<double>(),
                  0.01);
      EXPECT_NEAR(chain[1]["irradiation_kwh_m2"].get<double>(), r["site"]["annual_poa_kwh_m2"].get<double>(),
                  0.01);
      EXPECT_NEAR(change["soiling"], -2, 1e-3);
      EXPECT_NEAR(change["mismatch"], -1, 1e-3);
      EXPECT_NEAR(change["other_shading"], -1, 1e-3);
      EXPECT_NEAR(change["inverter"], -3, 1e-3);
      EXPECT_NEAR(change["availability"], -1, 1e-3);
      EXPECT_NEAR(change["degradation"], -1, 1e-3);
      EXPECT_NEAR(change["irradiance_temperature"],
                  -r["losses"]["modelled_temperature_loss_pct"].get<double>(), 0.01);
      EXPECT_NEAR(change["clipping"], -r["losses"]["clipping_loss_pct"].get<double>(), 0.01);
      EXPECT_LT(change["clipping"], -0.5);
      // Rows and glass take light; the rear gives some back.
      EXPECT_LT(change["row_shading"], 0);
      EXPECT_LT(change["incidence_angle"], 0);
      if (bifacial) {
        EXPECT_GT(change["rear_side"], 2);
        EXPECT_LT(change["rear_side"], 12);
      }
    }
}

TEST(ClearSkyYear, RowsFarApartGiveBackTheOpenFieldFigures) {
  // The model without rows (each table alone in an open field, no reflection loss) gave these
  // year-1 energies for this year and plant: 1 MWp, lossless or with the form's defaults and
  // 0.8 MW of inverters.
  struct Case {
    const char* design;
    bool defaults;
    double year_1_kwh;
  };
  const Case cases[] = {{"fixed_tilt", false, 2640011.4},
                        {"fixed_tilt", true, 2126305.8},
                        {"single_axis_tracker", false, 3364507.3},
                        {"single_axis_tracker", true, 2652193.7}};
  const auto w = clear_year();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.design << (c.defaults ? " defaults" : " lossless"));
    auto params = layout_params(c.defaults ? json::object() : lossless(), c.design);
    params["module"]["iam_profile"] = {{0, 1}, {90, 1}};  // glass without reflection
    std::vector<double> row_losses;
    for (const double pitch : {6.0, 12.0, 48.0, 1e3, 1e5}) {
      params["tracker_pitch_ew_m"] = pitch;
      auto fig = figures(c.design, 1.0, c.defaults ? 0.8 : 0);
      fig["row_pitch_m"] = pitch;
      const auto r = run(w, params, fig);
      row_losses.push_back(r["loss_chain"][2]["change_pct"]);
      if (pitch == 1e5) {
        EXPECT_NEAR(r["year_1_energy_kwh"].get<double>(), c.year_1_kwh, 1e-4 * c.year_1_kwh);
      }
    }
    // The rows' loss shrinks as the pitch grows, toward nothing.
    for (std::size_t i = 1; i < row_losses.size(); ++i) EXPECT_GT(row_losses[i], row_losses[i - 1]);
    EXPECT_GT(row_losses.back(), -0.01);
    EXPECT_LT(row_losses.front(), -1);
  }
}
