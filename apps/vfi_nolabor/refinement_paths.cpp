/*
 * Sizes the storage in which refinements keep their payoffs between sweeps and hands it out block
 * by block. make_refinement_paths derives the steps per lane from the grid, then how many pairs
 * the budget holds; record turns a block and a state into pointers into those shared arrays. A
 * pair past the budget gets a null record, which prefetch_record skips.
 */
#include "apps/vfi_nolabor/refinement_paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "common/calibration.hpp"

namespace growth::vfi_nolabor {

namespace {

constexpr auto lanes = static_cast<std::size_t>(refine_lanes);

}  // namespace

// The result points into the vectors, so it holds only while they are neither resized nor
// destroyed. Blocks run fastest: with 3 blocks, block 1 of state 2 is pair 4, whose lanes begin at
// entry 96.
RefinementRecord RefinementPaths::record(std::int32_t b, std::int32_t j) {
    const std::size_t r =
        static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks) + static_cast<std::size_t>(b);
    if (r >= kept) return {};
    return {steps,
            start.data() + r * lanes,
            count.data() + r * lanes,
            outcomes.data() + r * lanes,
            start_payoff.data() + r * lanes,
            payoffs.data() + r * lanes * static_cast<std::size_t>(steps)};
}

void prefetch_record(const RefinementRecord& record) {
    if (!record) return;
    prefetch_bytes(record.start, lanes * sizeof(std::int32_t));
    prefetch_bytes(record.count, lanes * sizeof(std::int32_t));
    prefetch_bytes(record.outcomes, lanes * sizeof(std::uint64_t));
    prefetch_bytes(record.start_payoff, lanes * sizeof(double));
    prefetch_bytes(record.payoffs, lanes * static_cast<std::size_t>(record.steps) * sizeof(double));
}

std::int32_t refinement_steps_kept(const double* grid, std::int32_t nk) {
    double widest = 0.0;
    for (std::int32_t l = 2; l <= nk; ++l) widest = std::max(widest, grid[l - 1] - grid[std::max(l - 3, 0)]);
    // A grid whose steps are not finite gets the most steps; it is refined
    // literally anyway.
    if (!(widest > bracket_tolerance) || !std::isfinite(widest)) return 64;
    // Solves widest * section_weight_high^n = bracket_tolerance for n, rounds up and adds 4. With
    // a weight of 0.6 and a ratio of 1000 the quotient is about 13.5, so 18 steps are kept.
    const double steps = std::ceil(std::log(widest / bracket_tolerance) / std::log(1.0 / section_weight_high)) + 4.0;
    return static_cast<std::int32_t>(std::min(steps, 64.0));
}

std::size_t refinement_record_bytes(std::int32_t steps) {
    return lanes * (2 * sizeof(std::int32_t) + sizeof(std::uint64_t) + sizeof(double) +
                    static_cast<std::size_t>(steps) * sizeof(double));
}

RefinementPaths make_refinement_paths(const double* grid, std::int32_t nk, std::int32_t nz, bool keeps,
                                      std::size_t budget_bytes) {
    RefinementPaths paths;
    if (!keeps || nk < 2 || nz < 1) return paths;
    paths.steps = refinement_steps_kept(grid, nk);
    paths.blocks = (nk + refine_lanes - 1) / refine_lanes;
    const std::size_t pairs = static_cast<std::size_t>(paths.blocks) * static_cast<std::size_t>(nz);
    // The division rounds down to whole records; a budget smaller than one record keeps no pair.
    paths.kept = std::min(pairs, budget_bytes / refinement_record_bytes(paths.steps));
    const std::size_t entries = paths.kept * lanes;
    paths.start.assign(entries, 0);
    paths.count.assign(entries, 0);
    paths.outcomes.assign(entries, 0);
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    paths.start_payoff.assign(entries, unknown);
    paths.payoffs.assign(entries * static_cast<std::size_t>(paths.steps), unknown);
    return paths;
}

}  // namespace growth::vfi_nolabor
