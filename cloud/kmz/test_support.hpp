// Helpers of the reader's tests: KML written from shapes given in metres around a real place, so
// that expected areas are exact; in-memory zips; the built fixtures.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/kmz/kmz.hpp"

namespace tessaray::cloud::kmz::test {

// Metres east and north of the test origin near Jodhpur (73.05 E, 26.15 N), in its UTM zone.
geo::Ring degrees(const geo::Ring& metres);
std::string coordinates(const geo::Ring& metres, bool close = true);
geo::Ring rect(double x0, double y0, double x1, double y1);

std::string polygon(const std::string& name, const geo::Ring& metres,
                    const std::vector<geo::Ring>& holes = {});
std::string path(const std::string& name, const geo::Ring& metres);
std::string folder(const std::string& name, const std::string& body);
std::string kml(const std::string& body);  // a KML document around placemarks and folders

std::span<const std::byte> bytes(const std::string& s);
std::vector<std::byte> fixture(const std::string& name);  // from build/testdata/

// The findings of a refusal with KMZ_VALIDATION_FAILED, by code (null when absent).
nlohmann::json finding(const Failure& f, const std::string& code);

}  // namespace tessaray::cloud::kmz::test
