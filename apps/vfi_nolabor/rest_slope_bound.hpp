// A bound that ends a point's grid search once no later candidate can beat
// its best value, taking the payoff's fall into account.
//
// With P(l) = -(1-beta)/c(l), c(l) = R - grid(l), the payoff is concave in
// consumption, so past candidate l it falls at least at the rate of its
// tangent there, P'(c(l)) = -P(l)/c(l) per unit of grid. The expectation E
// rises at most at the largest slope of its segments from l to the end of the
// grid (`rest_slope`, SweepTables::rest_slopes). Where that slope is at most
// the tangent's, no later candidate is worth more than P(l) + E(l) plus the
// rounding of the values; if that is at most the best value, neither
// candidate l nor any later one improves the search, which may end there.
//
// The allowances: a computed payoff is within two roundings of the exact one
// (so under a concave curve (1 - 2^-52) P), and c(l) - c(m) is the grid step
// within two roundings of c(l); together below 2^-49 of |P(l)|. The values'
// allowance (2^-44 of |P(l)| + |E(l)|, as the walks' allowance) and the slopes'
// (2^-40, and 2^-1000 for the smallest magnitudes) leave room to spare.
// Anything not finite fails the comparisons and ends nothing.
//
// Other tau (rest_cannot_improve with a PayoffTangent): the payoff
// f(c) = (1-beta) c^(1-tau)/(1-tau), or (1-beta) log c, with the constants as
// the sweep holds them, is concave for 0 < 1-beta and 1-tau <= 1
// (rest_bound_applies). Past candidate l it falls at least at the slope f'(c0)
// of a tangent at c0 >= c(l): the last candidate evaluated, whose
// payoff_tangent slope lies 2^-36 below f'(c0). A computed payoff lies within
// 2^-51 of |f| of the exact one (a power or log within one unit in the last
// place, two products), so under phi(f) = f + 2^-51 |f|, which is increasing
// with slope at least 1 - 2^-51: each later payoff is at most phi(f(c(l)))
// less (1 - 2^-51) f'(c0) times the consumption difference, which is the grid
// step less two roundings of c(l) (f'(c0) c(l) 2^-51). The bound of the
// payoff at l (the tangent's, or the computed payoff within 2^-50 of itself)
// is above phi(f(c(l))); the same 2^-44 allowance, now of |P| + |E| + the
// slope times c(l), covers the rest, and 2^-1000 the absolute roundings of
// payoffs near underflow. The tangent's slope and payoff must be finite and at
// least 2^-900 (their roundings then relative); else the test ends nothing.
#pragma once

#include <cmath>
#include <cstdint>

#include "apps/vfi_nolabor/payoff_tangent.hpp"
#include "nolabor/utility_nolabor.hpp"

namespace growth::vfi_nolabor {

// `pay` the computed payoff of a candidate with consumption c > 0,
// `expectation` its expectation, `rest_slope` the bound of the expectation's
// slopes from it to the end of the grid.
inline bool rest_cannot_improve(double pay, double c, double expectation, double best, double rest_slope) {
    const bool falls_faster = rest_slope * c + 0x1p-1000 <= pay * -(1.0 - 0x1p-40);
    const double bound = (pay + expectation) + 0x1p-44 * (std::fabs(pay) + std::fabs(expectation));
    return falls_faster && bound <= best;
}

// Whether the payoff is concave in consumption as the bound needs (tau = 2
// keeps its own test, as before).
inline bool rest_bound_applies(const PayoffConstants& p) {
    return p.form == UtilityForm::TauTwo ||
           (p.one_minus_beta > 0.0 && p.one_minus_beta <= 1.0 && p.one_minus_tau <= 1.0);
}

// Tau other than 2: `upper` an upper bound of candidate l's payoff (its
// computed payoff or tangent.upper(c)), c > 0 its consumption, `tangent` the
// one at the last candidate evaluated (at l or before it).
inline bool rest_cannot_improve(const PayoffTangent& tangent, double upper, double c, double expectation, double best,
                                double rest_slope) {
    const double largest = 0x1.fffffffffffffp+1023;
    const double magnitude = std::fabs(tangent.payoff);
    const bool sizable = tangent.slope >= 0x1p-900 && tangent.slope <= largest && magnitude >= 0x1p-900 &&
                         magnitude <= largest;
    const bool falls_faster = rest_slope + 0x1p-1000 <= tangent.slope * (1.0 - 0x1p-40);
    const double bound = (upper + expectation) +
                         0x1p-44 * ((std::fabs(upper) + std::fabs(expectation)) + tangent.slope * c) + 0x1p-1000;
    return sizable && falls_faster && bound <= best;
}

// An upper bound of the slope (e1 - e0) / (g1 - g0) of a segment with
// g1 > g0, as computed in doubles; infinite where it is not a number.
inline double segment_slope_bound(double e0, double e1, double g0, double g1) {
    const double d = (e1 - e0) / (g1 - g0);
    const double up = d + 0x1p-40 * std::fabs(d) + 0x1p-1000;
    return (up == up) ? up : HUGE_VAL;
}

// rest[l - 1] for l = 1..nk: the largest segment_slope_bound of the segments
// from candidate l to nk (-infinity at nk, which has none). The grid must be
// increasing.
void fill_rest_slopes(double* rest, const double* expectation, const double* grid, std::int32_t nk);

}  // namespace growth::vfi_nolabor
