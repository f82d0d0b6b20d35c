// What the grid walk of one capital point (tau = 2) shows the walks of the
// later points of its block, in the same sweep and shock state.
//
// A walk takes candidates while each one's value is above the one before.
// With P(l) = -(1-beta)/(R - grid(l)) for resources R, the exact margin of
// candidate l, P(l) - P(l-1) + E(l) - E(l-1), grows with R (the payoff is
// concave in consumption, 1-beta > 0), and the expectation E is the same for
// every point of the sweep and state. A computed value is within a few
// roundings of |payoff| + |E| of its exact one, and the computed payoffs'
// magnitudes fall as R grows (every operation rounds monotonically). So where
// a point's computed margin exceeds margin_allowance of its own payoff, the
// exact margin at any point with at least its resources is above the rounding
// of that point's two values: there, too, candidate l improves on l-1.
//
// A later point whose walk starts among such candidates takes them all, as
// its literal walk would, and goes on from the last of them with the value it
// has there: the same comparisons' outcomes, so the same bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace growth::vfi_nolabor {

struct WalkChain {
    // Candidates low+1 .. high improve at every later point of the block with
    // at least `resources`; nothing is known when high <= low.
    std::int32_t low = 0;
    std::int32_t high = 0;
    double resources = -HUGE_VAL;
};

// The margin above which a candidate certainly improves at later points, for
// a candidate whose payoff is `payoff` where the margin was computed, and the
// largest |E| of the state's column (infinite when one is not finite). Four
// values' roundings are below 2^-48 of |payoff| + largest |E|; 2^-44 leaves
// room to spare.
inline double margin_allowance(double payoff, double largest_expectation) {
    return 0x1p-44 * (std::fabs(payoff) + largest_expectation);
}

}  // namespace growth::vfi_nolabor
