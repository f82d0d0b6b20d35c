// The payoffs of the grid candidates each point's search evaluates near its
// start, kept from sweep to sweep, for utilities whose payoff is a real power
// or a logarithm (every tau but 2, whose payoff is a reciprocal and cheaper
// than a look-up).
//
// In every shock state but the first, a point's search starts at the
// carry-over index of the state before, walks up to the first candidate that
// does not improve, is refined there and goes on a little; near convergence
// these are the same few candidates sweep after sweep. A payoff is a pure
// function of the point and the candidate, so each point keeps those of the
// `width` candidates from its start on; a kept payoff is the very double the
// computation gives. Not a number marks a candidate not kept (a payoff at a
// positive consumption is never one). Points beyond the memory budget keep
// nothing. The first state's walks, which start at the first candidate, have
// their own record (FirstStateWalk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace growth::vfi_nolabor {

struct CandidatePayoffBand {
    static constexpr std::int32_t width = 32;
    std::int32_t nk = 0;
    std::size_t kept = 0;             // points with a band: slots 0 .. kept-1
    std::vector<std::int32_t> first;  // by slot: the band's first candidate
    std::vector<double> payoffs;      // by slot: `width` payoffs from the first candidate on

    // The slot of capital point i in state j >= 2, or -1 if it keeps nothing.
    std::int64_t slot(std::int32_t i, std::int32_t j) const {
        const std::size_t s =
            static_cast<std::size_t>(j - 2) * static_cast<std::size_t>(nk) + static_cast<std::size_t>(i - 1);
        return s < kept ? static_cast<std::int64_t>(s) : -1;
    }
    std::int32_t first_candidate(std::int64_t s) const { return first[static_cast<std::size_t>(s)]; }
    const double* payoffs_of(std::int64_t s) const { return payoffs.data() + static_cast<std::size_t>(s) * width; }
    // Moves slot s's band to start at candidate l, keeping what it holds there.
    void start_at(std::int64_t s, std::int32_t l);
    // The kept payoff of candidate l at slot s, if any.
    bool find(std::int64_t s, std::int32_t l, double& out) const {
        const std::int32_t d = l - first[static_cast<std::size_t>(s)];
        if (d < 0 || d >= width) return false;
        out = payoffs[static_cast<std::size_t>(s) * width + static_cast<std::size_t>(d)];
        return out == out;
    }
    void offer(std::int64_t s, std::int32_t l, double payoff) {
        const std::int32_t d = l - first[static_cast<std::size_t>(s)];
        if (d >= 0 && d < width) payoffs[static_cast<std::size_t>(s) * width + static_cast<std::size_t>(d)] = payoff;
    }
};

// The bytes one point's band takes.
std::size_t candidate_band_bytes();

// Bands for nk points in the states 2..nz, as many as budget_bytes holds;
// none when `keeps` is false.
CandidatePayoffBand make_candidate_payoff_band(std::int32_t nk, std::int32_t nz, bool keeps, std::size_t budget_bytes);

}  // namespace growth::vfi_nolabor
