// A sweep's table: one row per variant with its varied values, its state and its figures, as
// CSV (for scripts) and as a workbook of one sheet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cloud/sweep/sweep.hpp"

namespace tessaray::cloud::sweep {

// Columns "variant", the varied parameters by name, "status", "mwp_dc", "mw_ac", "tables", "gcr",
// "year_1_energy_kwh", "specific_yield_kwh_kwp", "performance_ratio", "dc_cable_m", "ac_cable_m",
// "note"; a variant that is not done has empty figures. Text that a spreadsheet would take for a
// formula (=, +, -, @ first) is given a leading apostrophe.
std::string sweep_csv(const std::vector<Variant>& variants, const std::vector<VariantOutcome>& outcomes);

// The same rows in a sheet "Sweep"; throws std::runtime_error when the workbook cannot be written.
void write_sweep_xlsx(const std::vector<Variant>& variants, const std::vector<VariantOutcome>& outcomes,
                      const std::filesystem::path& path);

}  // namespace tessaray::cloud::sweep
