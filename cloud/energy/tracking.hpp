// Single-axis trackers on a horizontal north-south axis: true tracking limited to the maximum
// rotation, and backtracking that keeps rows from shading each other (E. Lorenzo, L. Narvarte,
// J. Muñoz, "Tracking and back-tracking", Progress in Photovoltaics 19 (2011); K. Anderson and
// M. Mikofski, NREL/TP-5K00-76626, 2020, for flat ground).
#pragma once

#include "cloud/energy/irradiance.hpp"

namespace tessaray::cloud::energy {

// The rotation of the tracker, degrees, positive when it faces east, for a sun at this zenith and
// azimuth (from north, eastward); with `backtrack` the rotation is reduced until the shadow of a
// row just reaches the next one at the ground coverage ratio `gcr`.
double tracker_rotation(double zenith_deg, double azimuth_deg, double max_angle_deg, double gcr,
                        bool backtrack);

// The plane of a tracker at a rotation.
Plane tracker_plane(double rotation_deg);

}  // namespace tessaray::cloud::energy
