// The bill of quantities as files: an Excel workbook (a sheet for the plant, then one per plot)
// and the same figures as CSV, one row per figure, for scripts.
#pragma once

#include <filesystem>
#include <string>

#include "cloud/exports/run_info.hpp"
#include "cloud/layout/quantities.hpp"

namespace tessaray::cloud::exports {

// Writes the workbook to `path`; throws std::runtime_error when it cannot.
void write_quantities_xlsx(const layout::BillOfQuantities& bill, const RunInfo& run,
                           const std::filesystem::path& path);

// Columns "scope", "item", "detail", "quantity", "unit"; the plots' rows, then the plant's.
// Text that a spreadsheet would take for a formula (=, +, -, @ first) is given a leading
// apostrophe.
std::string quantities_csv(const layout::BillOfQuantities& bill);

}  // namespace tessaray::cloud::exports
