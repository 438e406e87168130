// The rows of a plot as the energy model sees them: an infinite field of identical, parallel,
// straight collectors on flat ground, seen in the plane across the rows (two dimensions).
//
// The view factors, shade and ground fractions follow the infinite-row model of B. Marion et al.,
// "A practical irradiance model for bifacial PV modules", NREL/CP-5K00-67847 (2017), in the form
// of pvlib's `infinite_sheds` (K. Anderson, M. Mikofski, C. Hansen): every quantity is averaged
// along the collector's width and over the ground between two rows. Lengths are in metres; the
// collector's width is its slant length across the row.
#pragma once

#include <array>

namespace tessaray::cloud::energy {

struct RowGeometry {
  double width_m = 2.38;  // collector width across the row
  double pitch_m = 5.95;  // distance between the rows' axes
  double height_m = 1.5;  // height of the collector's middle above the ground
  int sections = 1;       // bypass-diode sections stacked across the width
  int cell_rows = 12;     // rows of cells across each section
  double gcr() const { return pitch_m > 0 ? width_m / pitch_m : 0.0; }
};

// The view factor from the front of a collector tilted `tilt_deg` (0 to 180; above 90 it faces
// down, which is how the rear side is seen) to the sky above the row in front of it, averaged
// over the width. An open field (gcr 0) gives (1 + cos β)/2.
double row_sky_view(double tilt_deg, double gcr);
// The same to the ground below the line to the lower edge of the row in front; (1 − cos β)/2 in
// an open field. The rest of the view is the row in front.
double row_ground_view(double tilt_deg, double gcr);

// The elevation (degrees) of the top of the row in front seen from the point `x` of the width
// (0 at the lower edge, 1 at the upper): the sky below it is masked.
double masking_angle(double tilt_deg, double gcr, double x);

// tan of the sun's zenith projected onto the plane across the rows, positive when the sun is on
// the side the collector faces (`surface_azimuth_deg`).
double projected_zenith_tan(double zenith_deg, double sun_azimuth_deg, double surface_azimuth_deg);

// The fraction of the collector's width in the shadow of the row in front, for a sun in front of
// the collector (0 otherwise).
double shaded_fraction(double tilt_deg, double gcr, double tan_projected_zenith);

// The fraction of the ground between two rows the sun reaches.
double unshaded_ground_fraction(double tilt_deg, double gcr, double tan_projected_zenith);

// The share of the beam lost to a shadow covering `fraction` of the width from its lower edge:
// a section whose bottom cell row is shaded has its bypass diode conduct and loses its beam, so
// each section loses in proportion to the shaded part of its first cell row, up to all of it.
double electrical_shaded_fraction(double fraction, int sections, int cell_rows);

// The ground between two rows in this many equal strips, from the middle of one row to the middle
// of the next, so that the light on each (sunlit or in a row's shadow) and what each side of the
// collector sees of each can be told apart.
inline constexpr int ground_strips = 16;
using GroundStrips = std::array<double, ground_strips>;

// The sky view factor of each strip of ground (averaged over the strip): the sky seen between
// the collectors above it, followed down to 5° from the horizon.
GroundStrips ground_sky_views(double tilt_deg, const RowGeometry& rows);
// Their average over the pitch.
double ground_sky_view(double tilt_deg, const RowGeometry& rows);

// The sunlit share of each strip for a sun at this projected zenith (tan, positive in front of
// the collector): the shadows of the rows fall on the ground across the rows.
GroundStrips sunlit_strips(double tilt_deg, const RowGeometry& rows, double tan_projected_zenith);

// The view factors from the front (`rear` false) or the rear side of a collector tilted
// `tilt_deg` (0 to 90) to each strip of ground, added over every pitch it sees; they add up to
// row_ground_view(tilt) for the front and row_ground_view(180 − tilt) for the rear.
GroundStrips ground_strip_views(double tilt_deg, const RowGeometry& rows, bool rear);

// The share of the Perez horizon band (the 6.5° above the horizon) a collector sees over the row
// in front, averaged over the width: 1 in an open field.
double horizon_band_view(double tilt_deg, double gcr);

// What depends only on the geometry and the tilt, tabulated in 1° steps so that a tracker's hour
// needs no integration: the view factors of a side tilted 0° to 180° (the rear side is the front
// at 180° − tilt, read between the steps), and for a collector tilted 0° to 90° (the nearest
// step) the ground strips' sky views and what its front and rear see of each.
class RowTable {
 public:
  explicit RowTable(const RowGeometry& rows);
  struct At {
    double sky_view, ground_view, horizon_view;
  };
  At at(double tilt_deg) const;
  struct Ground {
    GroundStrips sky_view, front_view, rear_view;
  };
  const Ground& ground(double tilt_deg) const;
  const RowGeometry& rows() const { return rows_; }

 private:
  RowGeometry rows_;
  std::array<At, 181> table_{};
  std::array<Ground, 91> ground_{};
};

}  // namespace tessaray::cloud::energy
