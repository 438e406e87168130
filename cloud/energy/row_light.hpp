// The light on both sides of a collector in a field of rows, for one hour's sky.
//
// Front: the beam and the Perez circumsolar part (taken as beam) on the part of the width the
// row in front leaves in the sun, with the electrical effect of a shadow across bypass sections;
// the isotropic sky through the opening above the row in front; the horizon band as far as the
// row in front leaves it in view; the light reflected from the ground between the rows, sunlit
// and shaded parts each with their share. Rear: the same view-factor model seen from the back
// (the collector tilted 180° − β, the row behind in front of it). Each part then goes through its
// incidence-angle modifier. The open-field transposition of the same sky is kept beside it.
#pragma once

#include "cloud/energy/iam.hpp"
#include "cloud/energy/irradiance.hpp"
#include "cloud/energy/rows.hpp"

namespace tessaray::cloud::energy {

// One hour's sky, shared by every plane.
struct Sky {
  double zenith_deg = 0, azimuth_deg = 0;
  double ghi = 0, dni = 0, dhi = 0;
  double f1 = 0, f2 = 0;          // Perez brightening coefficients
  double circumsolar_normal = 0;  // DHI·F1 / max(cos 85°, cos z): the circumsolar part as a beam
  double albedo = 0.25;
};
Sky make_sky(double zenith_deg, double azimuth_deg, double ghi, double dni, double dhi,
             double extraterrestrial, double albedo);

struct SideLight {
  double open_field = 0;       // the same plane alone in an open field, W/m²
  double rows = 0;             // with the rows' shade and masking
  double effective = 0;        // after the incidence-angle modifiers
  double shaded_fraction = 0;  // of the width, geometric
};

struct RowLight {
  SideLight front, rear;
  double ground = 0;  // irradiance on the ground between the rows, averaged, W/m²
};

// `plane` is the front's tilt and azimuth; the rear is worked out only when `with_rear`.
RowLight row_light(const Sky& sky, const Plane& plane, const RowTable& rows, const IncidenceModifier& iam,
                   bool with_rear);

}  // namespace tessaray::cloud::energy
