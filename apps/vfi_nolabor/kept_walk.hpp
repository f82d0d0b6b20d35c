// The first shock state's walk over candidates whose payoffs are kept
// (FirstStateWalk), four at a time.
#pragma once

#include <cstdint>

namespace growth::vfi_nolabor {

// From candidate l, four candidates at a time while all four have kept
// payoffs (kept[l - 1], candidates up to `count`), are feasible and each
// improves on the one before (the first on `best`): the same payoffs and
// comparisons as one by one, so the same bits. The best, policy, carry-over
// index and its payoff are those of the last candidate taken; returns the
// first candidate not taken.
std::int32_t walk_kept_by_fours(const double* kept, std::int32_t count, double& best, double& policy,
                                std::int32_t& carry, double& carry_payoff, const double* grid,
                                const double* expectation, double resources, std::int32_t l);

}  // namespace growth::vfi_nolabor
