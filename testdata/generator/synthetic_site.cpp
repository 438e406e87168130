/*
 * Builds the KML text of a made-up site: geometry is laid out in UTM metres around a reference
 * point, and converted to degrees only when written. Plot rectangles are computed first, because
 * the passes for boundaries, obstacles, ponds and lines all read them. One random generator is
 * shared by these passes, so adding, dropping or reordering a draw changes every shape drawn after
 * it, even with the same seed.
 */
#include "testdata/generator/synthetic_site.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "cloud/geo/utm.hpp"

namespace tessaray::testdata {
namespace {

using cloud::geo::Ring;
using cloud::geo::UtmProjection;
using cloud::geo::XY;

// A small generator of our own so that the output is the same with every standard library.
class Random {
 public:
  // The product wraps in 64 bits. Adding 1 gives seed 0 a state of 1; from a zero state the shifts
  // in uniform() would yield zero forever.
  explicit Random(unsigned seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double uniform(double lo, double hi) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // The top 53 bits fill a double's precision exactly, giving a fraction from 0 up to but not
    // including 1.
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53);
  }

 private:
  std::uint64_t state_;
};

// Vertices sit at equal angles, each at 75 to 100 percent of the radius, so the outline never
// crosses itself or leaves the circle. The first point is not repeated at the end.
Ring blob(Random& rnd, double cx, double cy, double radius, int vertices) {
  Ring r;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * std::numbers::pi * i / vertices;
    const double d = radius * rnd.uniform(0.75, 1.0);
    r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
  }
  return r;
}

// The rectangle x0..x1, y0..y1 with its edges broken into short segments that wander a little,
// as surveyed field edges do.
Ring plot_outline(Random& rnd, double x0, double y0, double x1, double y1) {
  constexpr int kPerSide = 8;
  const XY corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  Ring r;
  for (int s = 0; s < 4; ++s) {
    const XY a = corners[s], b = corners[(s + 1) % 4];
    for (int k = 0; k < kPerSide; ++k) {
      const double t = static_cast<double>(k) / kPerSide;
      // Corners stay exact and use no random draw, so adjoining edges meet cleanly. That makes 28
      // draws for the 32 points.
      const double wobble = k == 0 ? 0 : rnd.uniform(-8, 8);
      // Move across the edge (the edge's normal) by the wobble.
      const double nx = -(b.y - a.y), ny = b.x - a.x, len = std::hypot(nx, ny);
      r.push_back({a.x + t * (b.x - a.x) + wobble * nx / len, a.y + t * (b.y - a.y) + wobble * ny / len});
    }
  }
  return r;
}

// Appends KML to one growing string. Elements must be closed by the caller in reverse order of
// opening. The projection is held by reference and must outlive the writer.
class Writer {
 public:
  explicit Writer(const UtmProjection& utm) : utm_(utm) {}

  void open(const char* element, const std::string& name) {
    out += "<" + std::string(element) + "><name>" + name + "</name>\n";
  }
  void close(const char* element) { out += "</" + std::string(element) + ">\n"; }

  void polygon(const std::string& name, const Ring& metres) {
    out += "<Placemark><name>" + name + "</name><Polygon><outerBoundaryIs><LinearRing><coordinates>";
    coordinates(metres, true);
    out += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
  }

  void line(const std::string& name, const Ring& metres) {
    out += "<Placemark><name>" + name + "</name><LineString><coordinates>";
    coordinates(metres, false);
    out += "</coordinates></LineString></Placemark>\n";
  }

  std::string out;

 private:
  // Takes its own copy, since it closes and converts the ring in place. A ring to be closed needs
  // at least one point.
  void coordinates(Ring metres, bool close) {
    if (close) metres.push_back(metres.front());
    utm_.inverse_in_place(metres);
    char buf[64];
    for (const XY& p : metres) {
      std::snprintf(buf, sizeof buf, "%.7f,%.7f,0 ", p.x, p.y);
      out += buf;
    }
  }
  const UtmProjection& utm_;
};

std::string two_digits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

}  // namespace

std::string synthetic_kml(const SyntheticSite& o) {
  constexpr int kPerRow = 10;
  constexpr double kGap = 60;
  const UtmProjection utm(o.lon, o.lat);
  const XY origin = utm.forward(o.lon, o.lat);
  Random rnd(o.seed);
  Writer w(utm);

  struct Plot {
    double x0, y0, x1, y1;
  };
  std::vector<Plot> plots;
  for (int i = 0; i < o.plots; ++i) {
    // Columns run east and rows south: with the defaults, plot index 12 starts 2 * 660 m east and
    // 510 m south of the origin.
    const double x0 = origin.x + (i % kPerRow) * (o.plot_width_m + kGap);
    const double y0 = origin.y - (i / kPerRow) * (o.plot_height_m + kGap);
    plots.push_back({x0, y0, x0 + o.plot_width_m, y0 + o.plot_height_m});
  }

  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  w.open("Document", "Synthetic site, " + std::to_string(o.plots) + " plots");

  w.open("Folder", "Plot boundaries");
  for (int i = 0; i < o.plots; ++i) {
    const Plot& p = plots[i];
    w.polygon("Plot " + two_digits(i + 1), plot_outline(rnd, p.x0, p.y0, p.x1, p.y1));
  }
  w.close("Folder");

  // Obstacles on a regular grid of cells inside each plot, one per cell, the pond's cell left free.
  w.open("Folder", "Obstacles");
  int placed = 0;
  for (int i = 0; i < o.plots; ++i) {
    // The first plots take the remainder: 7 obstacles over 3 plots give 3, 2 and 2.
    const int here = o.obstacles / o.plots + (i < o.obstacles % o.plots ? 1 : 0);
    const Plot& p = plots[i];
    // One extra cell is counted for the pond. For 40 obstacles, ceil(6.40 * 1.2) gives 8 columns,
    // and 41 cells rounded up give 6 rows.
    const int cols = static_cast<int>(std::ceil(std::sqrt(here + 1.0) * 1.2));
    const int rows = (here + 1 + cols - 1) / cols;
    const double cw = (p.x1 - p.x0 - 40) / cols, ch = (p.y1 - p.y0 - 40) / rows;
    w.open("Folder", "Obstacles near plot " + two_digits(i + 1));
    for (int k = 0; k < here; ++k) {
      const int cell = k + 1;  // cell 0 holds the pond
      const double cx = p.x0 + 20 + (cell % cols + 0.5) * cw, cy = p.y0 + 20 + (cell / cols + 0.5) * ch;
      // At most 0.35 of the shorter cell side, so a blob stays inside its cell and cannot touch
      // its neighbours.
      const double r = std::min(cw, ch) * rnd.uniform(0.15, 0.35);
      w.polygon("Obstacle " + std::to_string(++placed), blob(rnd, cx, cy, r, o.obstacle_vertices));
    }
    w.close("Folder");
  }
  w.close("Folder");

  w.open("Folder", "Water bodies");
  for (int i = 0; i < o.plots; ++i) {
    const Plot& p = plots[i];
    w.polygon("Pond " + two_digits(i + 1), blob(rnd, p.x0 + 45, p.y0 + 45, 22, 24));
  }
  w.close("Folder");

  w.open("Folder", "Lines");
  for (int row = 0; row * kPerRow < o.plots; ++row) {
    const Plot& first = plots[row * kPerRow];
    // The last row may be short: with 23 plots, row 2 ends at index 22 rather than 29.
    const Plot& last = plots[std::min(o.plots, (row + 1) * kPerRow) - 1];
    const double y = (first.y0 + first.y1) / 2 + 37;
    w.line("33 kV line, row " + std::to_string(row + 1),
           {{first.x0 - 80, y}, {(first.x0 + last.x1) / 2, y + 15}, {last.x1 + 80, y}});
  }
  w.close("Folder");

  w.close("Document");
  w.out += "</kml>\n";
  return w.out;
}

}  // namespace tessaray::testdata
