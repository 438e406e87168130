/*
 * Turns shapes given as metre offsets from one fixed origin into KML text, and gives tests byte
 * input and a way to look into a refusal. Shapes pass through degrees and coordinates; polygon and
 * path wrap the result as placemarks, which folder and kml nest by joining strings, so calls run
 * from the innermost element outwards.
 */
#include "cloud/kmz/test_support.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "cloud/geo/utm.hpp"

namespace tessaray::cloud::kmz::test {

// Adds each offset to the origin's UTM position and projects the sum back, so x comes out as
// longitude and y as latitude: the offset (0, 0) gives about (73.05, 26.15).
geo::Ring degrees(const geo::Ring& metres) {
  static const geo::UtmProjection utm(73.05, 26.15);
  static const geo::XY origin = utm.forward(73.05, 26.15);
  geo::Ring out;
  for (const geo::XY& p : metres) out.push_back(utm.inverse(origin.x + p.x, origin.y + p.y));
  return out;
}

// Repeats the first point at the end unless close is false, as a KML LinearRing must end where it
// starts; path passes false to keep a line open.
std::string coordinates(const geo::Ring& metres, bool close) {
  geo::Ring ring = degrees(metres);
  if (close && !ring.empty()) ring.push_back(ring.front());
  std::string out;
  char buf[80];
  for (const geo::XY& p : ring) {
    std::snprintf(buf, sizeof buf, "%.12f,%.12f,0 ", p.x, p.y);
    out += buf;
  }
  return out;
}

geo::Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::string polygon(const std::string& name, const geo::Ring& metres, const std::vector<geo::Ring>& holes) {
  std::string out = "<Placemark><name>" + name +
                    "</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" + coordinates(metres) +
                    "</coordinates></LinearRing></outerBoundaryIs>";
  for (const geo::Ring& h : holes)
    out += "<innerBoundaryIs><LinearRing><coordinates>" + coordinates(h) +
           "</coordinates></LinearRing></innerBoundaryIs>";
  return out + "</Polygon></Placemark>\n";
}

std::string path(const std::string& name, const geo::Ring& metres) {
  return "<Placemark><name>" + name + "</name><LineString><coordinates>" + coordinates(metres, false) +
         "</coordinates></LineString></Placemark>\n";
}

std::string folder(const std::string& name, const std::string& body) {
  return "<Folder><name>" + name + "</name>\n" + body + "</Folder>\n";
}

std::string kml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
         "xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
         body + "</Document></kml>\n";
}

// The view owns nothing, so the string must outlive it and stay unchanged.
std::span<const std::byte> bytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

std::vector<std::byte> fixture(const std::string& name) {
  const std::string p = std::string(TESSARAY_FIXTURES) + "/" + name;
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + p);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(raw.size());
  std::memcpy(out.data(), raw.data(), raw.size());
  return out;
}

// Returns a copy of the first entry with the code; both nullptr returns become a JSON null.
nlohmann::json finding(const Failure& f, const std::string& code) {
  if (!f.details.contains("failures")) return nullptr;
  for (const auto& entry : f.details["failures"])
    if (entry["code"] == code) return entry;
  return nullptr;
}

}  // namespace tessaray::cloud::kmz::test
