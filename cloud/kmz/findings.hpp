// The rules a read site must pass before a layout can be made on it. Each broken rule gives one
// finding {"code", "message", "details"} listing every shape that breaks it.
#pragma once

#include <nlohmann/json.hpp>

#include "cloud/kmz/site.hpp"

namespace tessaray::cloud::kmz {

// Empty when the site is usable. Codes, in this order: "EMPTY_KMZ", "DEGENERATE_POLYGON",
// "SELF_INTERSECTING_POLYGON", "ZERO_AREA_BOUNDARY", "OVERLAPPING_BOUNDARIES".
nlohmann::json findings(const Site& site, const SiteRules& rules = {});

// Whether a measured boundary encloses (effectively) no area under the rules.
bool zero_area(const Shape& s, const SiteRules& rules);

}  // namespace tessaray::cloud::kmz
