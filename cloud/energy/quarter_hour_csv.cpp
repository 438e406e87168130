/*
 * Turns a simulation's hourly rows into CSV text for one calendar year in 15-minute steps. The
 * rows are first laid into arrays indexed by hour of the year, then read back between the hours at
 * the middle of each quarter. One factor brings the sum to the caller's annual energy; it needs
 * the complete total, so one pass computes the quarters and a second prints them. Dates are
 * handled as day counts from 1970-01-01, apart from any time zone.
 */
#include "cloud/energy/quarter_hour_csv.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cloud/weather/csv_text.hpp"

namespace tessaray::cloud::energy {
namespace {

using weather::text::days_from_civil;

struct Civil {
  int y;
  unsigned m, d;
};

// Counts years from 1 March, so a leap day falls at the end of its year and the month lengths
// follow one formula. For z = 0 the counted year is 1969 and doy is 306, which gives month 1, day
// 1; the last line then moves January and February into the next year, 1970.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int y = static_cast<int>(yoe) + static_cast<int>(era) * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Plain division rounds toward zero and would put the second before 1970 in day 0; here
// floor_div(-1, 86400) is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string quarter_hour_csv(const Simulation& sim, double year_1_kwh) {
  std::string out = "DateTime,GHI_W_m2,GTI_W_m2,Energy_kWh\n";
  if (sim.hours.empty()) return out;
  const int year = civil_from_days(floor_div(sim.hours.front().stamp, 86400)).y;
  const std::int64_t start_day = days_from_civil(year, 1, 1);
  const int hours = static_cast<int>((days_from_civil(year + 1, 1, 1) - start_day) * 24);

  // The year's hours by hour of the year; the values stand at hour start + offset.
  std::vector<double> ghi(static_cast<std::size_t>(hours), 0.0), poa(ghi), power(ghi);
  // Seconds from the start of the hour to the first row's sun time, used for the whole series.
  const double offset =
      sim.hours.front().sun_time - static_cast<double>(floor_div(sim.hours.front().stamp, 3600) * 3600);
  for (const auto& h : sim.hours) {
    const auto day = floor_div(h.stamp, 86400);
    const auto c = civil_from_days(day);
    if (c.y != year && sim.years_of_data > 1.01) continue;  // a multi-year series: its first year
    const auto at_day = days_from_civil(year, c.m, c.d);
    // In a common year 29 February would land on the index of 1 March, so such rows are dropped.
    if (c.m == 2 && c.d == 29 && days_from_civil(year, 3, 1) - days_from_civil(year, 2, 1) == 28) continue;
    const auto index = (at_day - start_day) * 24 + floor_div(h.stamp - day * 86400, 3600);
    if (index < 0 || index >= hours) continue;
    ghi[static_cast<std::size_t>(index)] = h.ghi;
    poa[static_cast<std::size_t>(index)] = h.poa;
    power[static_cast<std::size_t>(index)] = h.ac_kwh;  // kWh in an hour: mean kW
  }

  // Linear interpolation at the middle of each quarter, in hours from the year's start.
  const auto sample = [&](const std::vector<double>& v, double t) {
    // With an offset of 1800 s the first quarter, t = 0.125, gives x = -0.375: 0.375 of the zero
    // before the year plus 0.625 of hour 0.
    const double x = t - offset / 3600.0;
    const auto i = static_cast<std::int64_t>(std::floor(x));
    const double f = x - static_cast<double>(i);
    const auto at = [&](std::int64_t k) {
      return k < 0 || k >= hours ? 0.0 : v[static_cast<std::size_t>(k)];
    };
    return at(i) * (1 - f) + at(i + 1) * f;
  };
  const int quarters = hours * 4;
  std::vector<double> q_ghi(static_cast<std::size_t>(quarters)), q_poa(q_ghi), q_energy(q_ghi);
  double total = 0;
  for (int q = 0; q < quarters; ++q) {
    const double t = q * 0.25 + 0.125;
    q_ghi[static_cast<std::size_t>(q)] = std::max(0.0, sample(ghi, t));
    q_poa[static_cast<std::size_t>(q)] = std::max(0.0, sample(poa, t));
    const double e = std::max(0.0, sample(power, t)) * 0.25;
    q_energy[static_cast<std::size_t>(q)] = e;
    total += e;
  }
  // A year without output keeps zero energies instead of dividing by zero.
  const double scale = total > 0 ? year_1_kwh / total : 0.0;

  out.reserve(out.size() + static_cast<std::size_t>(quarters) * 48);
  char line[96];
  for (int q = 0; q < quarters; ++q) {
    const int minute_of_year = q * 15;
    const auto c = civil_from_days(start_day + minute_of_year / 1440);
    const int minute = minute_of_year % 1440;
    const int n =
        std::snprintf(line, sizeof line, "%04d-%02u-%02u %02d:%02d,%.1f,%.1f,%.3f\n", c.y, c.m, c.d,
                      minute / 60, minute % 60, q_ghi[static_cast<std::size_t>(q)],
                      q_poa[static_cast<std::size_t>(q)], q_energy[static_cast<std::size_t>(q)] * scale);
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace tessaray::cloud::energy
