// Lower bounds of the expectation's slopes between neighbouring grid
// candidates, and their minima over windows, for one sweep: what a grid walk
// needs to know, without a payoff, that a run of candidates keeps improving.
//
// A walk takes candidate l when its value P(c_l) + E(l) is above that of
// l - 1. The payoff is concave in consumption, so P(c_l) - P(c_{l-1}) is at
// least -P'(c_l) (c_{l-1} - c_l), and P' is largest at the least consumption
// of a run. So where every slope (E(l) - E(l-1)) / (grid(l) - grid(l-1)) of a
// run is above P' at the run's last candidate, plus what rounding can take
// (GainBounds), every candidate of the run improves on the one before.
//
// Slopes are kept as floats rounded down (a lower bound stays one), in levels:
// level q holds the least of 2^q consecutive slopes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace growth::vfi_nolabor {

struct GainSlopes {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::int32_t levels = 0;
    // By run: 1 / (grid(l) - grid(l-1)) at l - 1, l = 2..nk.
    std::vector<double> inverse_steps;
    // An upper bound of 1 / (grid(l) - grid(l-1)) over all l.
    double largest_inverse_step = 0.0;
    // By state, level q at q * nk + (l - 1): the least slope bound of the
    // segments ending at candidates l .. l + 2^q - 1 (cut at nk); the segment
    // ending at l joins l - 1 and l; -infinity at l = 1 and where a slope is
    // not a number. A state's levels are made when it is first filled (only
    // the states whose walks are certified are).
    std::vector<std::vector<float>> minima;

    const float* level(std::int32_t j, std::int32_t q) const {
        return minima[static_cast<std::size_t>(j - 1)].data() +
               static_cast<std::size_t>(q) * static_cast<std::size_t>(nk);
    }
    float* level(std::int32_t j, std::int32_t q) {
        return const_cast<float*>(static_cast<const GainSlopes&>(*this).level(j, q));
    }
};

// For an increasing grid of nk >= 2 points and nz states.
GainSlopes make_gain_slopes(const double* grid, std::int32_t nk, std::int32_t nz);

// State j's levels from its expectation column (candidates 1..nk).
void fill_gain_slopes(GainSlopes& slopes, std::int32_t j, const double* expectation);

// The least slope bound of the segments ending at candidates first..last
// (2 <= first <= last <= nk) of state j.
double least_gain_slope(const GainSlopes& slopes, std::int32_t j, std::int32_t first, std::int32_t last);

}  // namespace growth::vfi_nolabor
