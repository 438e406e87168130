// Irradiance on the array: the beam/diffuse split of global horizontal irradiance (Erbs), the sky
// diffuse on a tilted plane (Perez 1990), the ground-reflected part, and the rear side of a
// bifacial row.
#pragma once

namespace tessaray::cloud::energy {

// Extraterrestrial normal irradiance, W/m², at an Earth-sun distance in AU (solar constant 1367).
double extraterrestrial_normal(double earth_sun_au);

// Kasten and Young (1989) relative optical air mass at a zenith angle in degrees.
double air_mass(double zenith_deg);

struct BeamDiffuse {
  double dni, dhi;
};

// D. G. Erbs, S. A. Klein, J. A. Duffie, "Estimation of the diffuse radiation fraction for hourly,
// daily and monthly-average global radiation", Solar Energy 28 (1982): the diffuse fraction from
// the clearness index kt = GHI / (I0·cos z). At zeniths beyond 87° all is taken as diffuse.
BeamDiffuse erbs(double ghi, double zenith_deg, double extraterrestrial);

// The plane: tilt from horizontal and azimuth from north, eastward, degrees.
struct Plane {
  double tilt_deg, azimuth_deg;
};

// Cosine of the angle of incidence of the beam on the plane.
double cos_incidence(const Plane& plane, double zenith_deg, double azimuth_deg);

// R. Perez, P. Ineichen, R. Seals, J. Michalsky, R. Stewart, "Modeling daylight availability and
// irradiance components from direct and global irradiance", Solar Energy 44 (1990), with the
// all-sites composite coefficients of its table 6: the circumsolar (F1) and horizon (F2)
// brightening coefficients of the hour's sky. The sky diffuse on a plane of tilt β is then
// DHI·((1 − F1)·(1 + cos β)/2 + F1·a/b + F2·sin β), a = max(0, cos aoi), b = max(cos 85°, cos z).
struct PerezBrightening {
  double f1, f2;
};
PerezBrightening perez_brightening(double zenith_deg, double dni, double dhi, double extraterrestrial);

// The sky diffuse irradiance on the plane by the Perez model.
double perez_sky_diffuse(const Plane& plane, double cos_aoi, double zenith_deg, double dni, double dhi,
                         double extraterrestrial);

// Ground-reflected irradiance on the plane from an infinite ground of albedo ρ: ρ·GHI·(1 − cos β)/2.
double ground_reflected(double tilt_deg, double ghi, double albedo);

// Rear-side irradiance of a row, a view-factor estimate: the rear sees the ground with the view
// factor (1 + cos β)/2, of which only the part not shaded by the rows is lit (1 − GCR), and the sky
// behind with (1 − cos β)/2. E_rear = ρ·GHI·(1 + cos β)/2·(1 − GCR) + DHI·(1 − cos β)/2.
double rear_irradiance(double tilt_deg, double ghi, double dhi, double albedo, double gcr);

}  // namespace tessaray::cloud::energy
