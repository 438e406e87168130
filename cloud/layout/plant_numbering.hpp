// Plant-wide numbers. The engine lays out one plot at a time and numbers its ICRs, inverters,
// central inverters and arresters from 1; a plant of several plots renumbers them in plot order so
// that each label ("ICR-4", "LA-17") names one thing on the whole site.
#pragma once

#include <nlohmann/json.hpp>
#include <span>

namespace tessaray::cloud::layout {

// Shifts the numbers of each plot's result (and every reference to them: the tables' and cable
// runs' ICR and inverter numbers, the inverters' central inverter numbers) past those of the
// plots before it. Results that are not objects count as empty plots.
void number_across_plant(std::span<nlohmann::json> plots);

}  // namespace tessaray::cloud::layout
