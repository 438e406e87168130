// The 15-minute energy series of a run ("energy_15min_csv"): one calendar year of quarter hours
// (35,040 rows, 35,136 in a leap year) with GHI, GTI and the plant's AC energy.
//
// The year is the calendar year of the weather's first row; a typical-year file (whose months
// come from different years) is laid onto that year by month, day and hour. Each quarter takes
// the straight line between the hourly values placed at the instants they stand for, read at the
// middle of the quarter; the energies are then scaled so that the year sums to the year-1 energy.
// Hours the weather lacks count as zero.
#pragma once

#include <string>

#include "cloud/energy/model.hpp"

namespace tessaray::cloud::energy {

// Header "DateTime,GHI_W_m2,GTI_W_m2,Energy_kWh"; times "YYYY-MM-DD HH:MM" in UTC, the start of
// each quarter.
std::string quarter_hour_csv(const Simulation& sim, double year_1_kwh);

}  // namespace tessaray::cloud::energy
