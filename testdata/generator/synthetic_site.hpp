// A large, realistic site file made up on the spot: a grid of plots, each with irregular edges,
// a field of obstacles, a pond, and a transmission line along every row of plots. Used by the
// fixture "fifty-plots.kmz" and by the benchmark. Deterministic for given options.
#pragma once

#include <string>

namespace tessaray::testdata {

struct SyntheticSite {
  double lon = 71.915;  // Bhadla, Jodhpur district, Rajasthan
  double lat = 27.535;
  int plots = 50;        // laid out 10 to a row
  int obstacles = 2000;  // in total, shared evenly between the plots
  int obstacle_vertices = 16;
  double plot_width_m = 600;  // each plot about 27 ha
  double plot_height_m = 450;
  unsigned seed = 7;
};

// The KML text of the site.
std::string synthetic_kml(const SyntheticSite& options);

}  // namespace tessaray::testdata
