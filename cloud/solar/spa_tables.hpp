// Periodic terms of the NREL Solar Position Algorithm (Reda and Andreas, 2004, tables A4.2 and
// A4.3): the Earth's heliocentric longitude, latitude and radius (amplitude, phase, frequency),
// and the nutation terms in longitude and obliquity.
#pragma once

#include <array>
#include <span>

namespace tessaray::cloud::solar::spa {

struct Term {
  double a, b, c;
};

struct NutationTerm {
  int y[5];           // multiples of the five fundamental arguments X0..X4
  double a, b, c, d;  // Δψ = (a + b·JCE)·sin(...), Δε = (c + d·JCE)·cos(...), in 0.0001"
};

extern const std::array<std::span<const Term>, 6> longitude;  // L0..L5
extern const std::array<std::span<const Term>, 2> latitude;   // B0..B1
extern const std::array<std::span<const Term>, 5> radius;     // R0..R4
extern const std::span<const NutationTerm> nutation;

}  // namespace tessaray::cloud::solar::spa
