// The files a finished run offers: kind (as the API names it), file name and content type.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaray::cloud::exports {

struct Format {
  std::string_view kind;
  std::string_view file_name;
  std::string_view content_type;
  std::string_view label;
  std::string_view description;
};

// In the order the program lists them.
inline constexpr std::array<Format, 5> formats = {{
    {"kmz", "layout.kmz", "application/vnd.google-earth.kmz", "KMZ",
     "Google Earth bundle. Boundaries, tables, ICRs, cables — viewable in Earth or any KML-aware tool."},
    {"pdf", "layout-report.pdf", "application/pdf", "PDF",
     "Plan-view PDF with summary stats, layout, and metadata block. Ready for stakeholder review."},
    {"dxf", "layout.dxf", "image/vnd.dxf", "DXF",
     "AutoCAD-compatible drawing. Open in any CAD tool for further detailing or stamping."},
    {"quantities_xlsx", "bill-of-quantities.xlsx",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "Bill of quantities (XLSX)",
     "Workbook with a sheet for the plant and one per plot: modules, tables, piles, cables, inverters, "
     "fence, "
     "road, areas."},
    {"quantities_csv", "bill-of-quantities.csv", "text/csv", "Bill of quantities (CSV)",
     "The bill of quantities as CSV, one row per plot and figure. For scripts and spreadsheets."},
}};

// The energy step's 15-minute CSV, one more download of a run that has an energy result.
inline constexpr std::string_view energy_csv_kind = "energy_15min_csv";

// The bill of quantities' files. A run lists them in `quantityExportsBlobUrls`, apart from
// `exportsBlobUrls`: released clients refuse a run whose `exportsBlobUrls` holds a kind they do
// not know, and drop members they do not know.
inline constexpr std::array<std::string_view, 2> quantity_kinds = {"quantities_xlsx", "quantities_csv"};

inline bool is_quantity_kind(std::string_view kind) {
  for (const auto k : quantity_kinds)
    if (k == kind) return true;
  return false;
}

inline std::optional<Format> format_of(std::string_view kind) {
  for (const Format& f : formats)
    if (f.kind == kind) return f;
  return std::nullopt;
}

}  // namespace tessaray::cloud::exports
