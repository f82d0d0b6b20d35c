// A grid walk over candidates whose payoffs are kept (FirstStateWalk in the
// first shock state, CandidatePayoffBand in the others), four at a time.
#pragma once

#include <cstdint>

namespace growth::vfi_nolabor {

// From candidate l, four candidates at a time while all four have kept
// payoffs (kept[l - first] for candidates first .. last; not a number: not
// kept), are feasible and each improves on the one before (the first on
// `best`): the same payoffs and comparisons as one by one, so the same bits.
// The best, policy, carry-over index and its payoff are those of the last
// candidate taken; returns the first candidate not taken.
std::int32_t walk_kept_by_fours(const double* kept, std::int32_t first, std::int32_t last, double& best, double& policy,
                                std::int32_t& carry, double& carry_payoff, const double* grid,
                                const double* expectation, double resources, std::int32_t l);

}  // namespace growth::vfi_nolabor
