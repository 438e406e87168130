// What a placemark's name (or the name of a folder around it) says it is: a plot boundary, an
// obstacle, a water body, or nothing in particular. Names are matched word by word, in any
// letter case, plurals included ("Ponds", "OBSTACLES"); the word lists are in labels.cpp and in
// testdata/README.md.
#pragma once

#include <string_view>

#include "cloud/kmz/kml_reader.hpp"

namespace tessaray::cloud::kmz {

enum class Label { None, Boundary, Obstacle, Water };

// Water words win over obstacle words, which win over boundary words ("Plot 3 pond" is water).
Label label_of_name(std::string_view name);

// The placemark's own name first; when it says nothing, the nearest enclosing folder that does.
Label label_of(const KmlPlacemark& placemark);

// Names that mark a path as a line even when it closes on itself ("Fence", "33 kV line").
bool names_a_line(std::string_view name);

}  // namespace tessaray::cloud::kmz
