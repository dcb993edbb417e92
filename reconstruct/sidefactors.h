// The side factors of an edge code h, shared by the interpolations: the left
// or upper neighbour weighs (h + 100) / 100, the right or lower one
// (100 - h) / 100. Tabulated once, in buildsidefactors, for every value a
// signed byte can hold: a lookup yields the very quotient the division
// gives, without a division per weight.
#pragma once

namespace orvik {

struct SideFactors {
  double low[256], high[256];  // indexed by code + 128: left/upper, right/lower
};

inline SideFactors buildsidefactors() {
  SideFactors t;
  for (int h = -128; h < 128; ++h) {
    t.low[h + 128] = (h + 100) / 100.0;
    t.high[h + 128] = (100 - h) / 100.0;
  }
  return t;
}

inline const SideFactors sidefactors = buildsidefactors();

}  // namespace orvik
