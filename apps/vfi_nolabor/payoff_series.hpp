// Bounds of the period payoff near a consumption whose payoff is known, for
// the utilities whose payoff is a real power (tau neither 2 nor 1).
//
// A refinement compares the values of trial points a few grid steps apart,
// and with tau other than 2 each payoff costs a real power, while almost every
// comparison is decided by far more than the power's rounding. The payoff near
// an anchor c0 of known payoff P0 is a short series in t = (c - c0) / c0:
//   c^(1-tau)/(1-tau) scaled:  P0 * sum over k of binom(1-tau, k) t^k,
// and its distance from the payoff as scaled_payoff computes it (the power
// within a unit in the last place, two roundings more) is bounded by
// `relative_error` below, many times the sum of the roundings and the series'
// remainder. A comparison the bounds decide is decided as the exact payoffs
// would decide it; any other takes the exact payoffs.
#pragma once

#include <cmath>
#include <cstdint>

#include "nolabor/utility_nolabor.hpp"

namespace growth::vfi_nolabor {

struct PayoffSeries {
    static constexpr std::int32_t max_degree = 24;
    // The bounds hold for |t| up to reach(level) = 2^-(4 + level); the nearer
    // the trial points lie to the anchors, the fewer terms they need.
    static constexpr std::int32_t levels = 16;
    static constexpr double reach(std::int32_t level) { return 1.0 / static_cast<double>(16 << level); }
    bool usable = false;  // false: always the exact payoff
    double coefficient[max_degree + 1] = {};
    std::int32_t degree[levels] = {};
    double relative_error[levels] = {};  // of the payoff
};

// The series of the model's utility; not usable for tau = 2 (whose payoff is
// cheaper than the series), log utility (whose logarithm costs about what the
// bounds save) or exponents 1-tau beyond -8.
PayoffSeries make_payoff_series(const PayoffConstants& pay, double tau);

}  // namespace growth::vfi_nolabor
