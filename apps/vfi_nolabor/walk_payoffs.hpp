// The payoffs a point's grid walk computed near its stop, kept for the walk of
// the same point in the next sweep, for utilities whose payoff is a real power
// or a logarithm (every tau but 2, whose reciprocal costs less than a look-up).
//
// A candidate's payoff at a capital point, (1-beta) u(R - grid(l)), depends on
// the point's resources and the candidate alone, so it is the same double in
// every sweep. Near convergence a walk stops where it stopped in the sweep
// before, and the candidates whose payoffs it computes (where it lands, those
// it compares up to the first that does not improve) are the same ones. Each
// point keeps the payoffs of a few candidates around its last stop; a payoff
// not yet kept is not a number (a payoff computed at positive consumption
// never is one, and one that were would only be computed again).
//
// The memory is nk * nz small windows, growing with nk, never with nk^2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "nolabor/utility_nolabor.hpp"

namespace growth::vfi_nolabor {

// Candidates base .. base + walk_payoff_window - 1 of a point.
inline constexpr std::int32_t walk_payoff_window = 4;

// One point's window; a null one keeps nothing.
struct PointPayoffs {
    std::int32_t* base = nullptr;
    double* payoff = nullptr;

    // The payoff of candidate l, whose consumption c is positive: the kept one
    // where there is one, else computed (and kept where l is in the window).
    double get(const PayoffConstants& pay, std::int32_t l, double c) const {
        if (base) {
            const auto slot = static_cast<std::uint32_t>(l - *base);
            if (slot < static_cast<std::uint32_t>(walk_payoff_window)) {
                double& kept = payoff[slot];
                if (!(kept == kept)) kept = scaled_payoff(pay, c);
                return kept;
            }
        }
        return scaled_payoff(pay, c);
    }

    // The window moved to start at `first`, keeping the payoffs it still covers.
    void move_to(std::int32_t first) const {
        if (!base || first == *base) return;
        const double unknown = std::numeric_limits<double>::quiet_NaN();
        double moved[walk_payoff_window];
        for (std::int32_t s = 0; s < walk_payoff_window; ++s) {
            const auto from = static_cast<std::uint32_t>(first + s - *base);
            moved[s] = from < static_cast<std::uint32_t>(walk_payoff_window) ? payoff[from] : unknown;
        }
        for (std::int32_t s = 0; s < walk_payoff_window; ++s) payoff[s] = moved[s];
        *base = first;
    }
};

// The windows of all points, (i, j) at (j - 1) * nk + (i - 1); empty where
// nothing is kept.
struct WalkPayoffs {
    std::int32_t nk = 0;
    std::vector<std::int32_t> base;
    std::vector<double> payoff;

    PointPayoffs point(std::int32_t i, std::int32_t j) {
        if (base.empty()) return {};
        const std::size_t at = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk) +
                               static_cast<std::size_t>(i - 1);
        return {base.data() + at, payoff.data() + at * walk_payoff_window};
    }
};

inline std::size_t walk_payoffs_bytes(std::int32_t nk, std::int32_t nz) {
    return static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz) *
           (sizeof(std::int32_t) + walk_payoff_window * sizeof(double));
}

// Windows for nk points in nz states when `keeps` and they fit in budget_bytes;
// else none. Every window starts empty at the first candidate.
inline WalkPayoffs make_walk_payoffs(std::int32_t nk, std::int32_t nz, bool keeps, std::size_t budget_bytes) {
    WalkPayoffs w;
    if (!keeps || nk < 1 || nz < 1 || walk_payoffs_bytes(nk, nz) > budget_bytes) return w;
    w.nk = nk;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    w.base.assign(points, 1);
    w.payoff.assign(points * walk_payoff_window, std::numeric_limits<double>::quiet_NaN());
    return w;
}

}  // namespace growth::vfi_nolabor
