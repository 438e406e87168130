// The Google Earth bundle of a layout: KML 2.2 in a zip (doc.kml), one folder per kind of shape
// with its style, and the labels ("ICR-1", "LA-1", the plots' names) as point placemarks.
#pragma once

#include <string>

#include "cloud/exports/drawing.hpp"
#include "cloud/exports/run_info.hpp"

namespace tessaray::cloud::exports {

inline constexpr std::string_view labels_folder = "Labels";

// The KML document alone.
std::string kml_document(const Drawing& drawing, const RunInfo& run);
// The zipped bundle.
std::string write_kmz(const Drawing& drawing, const RunInfo& run);

}  // namespace tessaray::cloud::exports
