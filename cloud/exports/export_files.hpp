// Writing every export of a finished layout into a folder. Each format is written on its own:
// one that fails is logged and left out, and the others are still written.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "cloud/exports/drawing.hpp"
#include "cloud/exports/formats.hpp"
#include "cloud/exports/run_info.hpp"
#include "cloud/layout/quantities.hpp"

namespace tessaray::cloud::exports {

struct ExportRequest {
  std::span<const PlotSource> plots;
  RunInfo run;
  const nlohmann::json* energy = nullptr;  // the run's energy result, when it has one
  // The bill of quantities (and the string sizing it carries); the writers of the workbook and
  // the CSV need it, the report summarises it. Made from `plots` when null and there are plots.
  const layout::BillOfQuantities* quantities = nullptr;
};

struct WrittenFile {
  Format format;
  std::filesystem::path path;
  std::int64_t size_bytes = 0;
};

// The bill of quantities of the plots.
layout::BillOfQuantities bill_of_quantities(std::span<const PlotSource> plots, const nlohmann::json& params);

// Writes the files of `formats` into `dir` (which must exist) from an already built drawing; the
// quantities' files only with `request.quantities`.
std::vector<WrittenFile> write_files(const Drawing& drawing, const ExportRequest& request,
                                     const std::filesystem::path& dir);

// The same from the plots; nothing is written (and the reason logged) when the layout cannot be
// drawn at all.
std::vector<WrittenFile> write_files(const ExportRequest& request, const std::filesystem::path& dir);

}  // namespace tessaray::cloud::exports
