// The AutoCAD drawing (DXF R2000) of a layout: metres in the UTM zone of the drawing, one layer
// per kind of shape with its colour, closed polylines for areas, circles for the arresters'
// protection, and the labels as text.
#pragma once

#include <filesystem>
#include <string>

#include "cloud/exports/drawing.hpp"
#include "cloud/exports/run_info.hpp"

namespace tessaray::cloud::exports {

inline constexpr std::string_view labels_layer = "LABELS";

// Writes the drawing to `file`; throws std::runtime_error when the file cannot be written.
void write_dxf(const Drawing& drawing, const RunInfo& run, const std::filesystem::path& file);

}  // namespace tessaray::cloud::exports
