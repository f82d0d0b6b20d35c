// The payoffs of the first shock state's grid walks, for utilities whose
// payoff is a real power or a logarithm (every tau but 2, whose payoff is a
// reciprocal and cheaper than a look-up).
//
// In every sweep the grid search of the first state walks from the first
// candidate up to the one that stops improving, at every capital point: about
// nk/2 payoffs a point. A payoff is a pure function of the consumption, which
// is fixed for a point and a candidate, so each point keeps the payoffs of the
// candidates it has walked, in order, within a memory budget shared by all
// points; a kept payoff is the very double the computation gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace growth::vfi_nolabor {

struct FirstStateWalk {
    std::vector<std::vector<double>> payoffs;  // by capital point: candidates 1, 2, ...
    std::int32_t cap = 0;                      // candidates a point may keep

    // The kept payoff of candidate l of capital point i, if any.
    bool find(std::int32_t i, std::int32_t l, double& out) const {
        const std::vector<double>& p = payoffs[static_cast<std::size_t>(i - 1)];
        if (static_cast<std::size_t>(l) > p.size()) return false;
        out = p[static_cast<std::size_t>(l - 1)];
        return true;
    }
    // Keeps the payoff of candidate l when it extends what point i keeps.
    void offer(std::int32_t i, std::int32_t l, double payoff) {
        std::vector<double>& p = payoffs[static_cast<std::size_t>(i - 1)];
        if (static_cast<std::size_t>(l) == p.size() + 1 && l <= cap) p.push_back(payoff);
    }
};

// Asks for the first lines of point i's kept payoffs, which its walk reads
// first (only timing changes).
inline void prefetch_first_lines(const FirstStateWalk& w, std::int32_t i) {
    const std::vector<double>& p = w.payoffs[static_cast<std::size_t>(i - 1)];
    for (std::size_t e = 0; e < 32 && e < p.size(); e += 8) __builtin_prefetch(p.data() + e);
}

// For nk points; keeps nothing when `keeps` is false.
FirstStateWalk make_first_state_walk(std::int32_t nk, bool keeps);

}  // namespace growth::vfi_nolabor
