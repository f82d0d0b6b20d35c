// What each refinement did in the last sweep, for utilities whose payoff is a
// real power or a logarithm (every tau but 2, whose payoff is a reciprocal and
// cheaper than a look-up).
//
// A refinement's trial points are fixed by its start index and the outcome of
// each comparison before: the bracket moves by those alone. Its payoffs are
// pure functions of the point and the trial point. So while a refinement
// follows the path of the last sweep's refinement at the same point, step for
// step, its trial points and their payoffs are the last sweep's, bit for bit;
// near convergence that is almost every step of almost every refinement. Each
// point keeps its start index, the outcome of each step and the payoff of each
// step's trial point where one was taken exactly (not a number where the step
// was decided by bounds alone: a payoff taken at a consumption of at least the
// floor is never one).
//
// Records belong to the refinements of one block of refine_lanes capital points
// in one shock state, lane by lane, so that a step's payoffs of all lanes lie
// side by side. The memory is bounded by a budget; the pairs of block and state
// beyond it keep nothing and compute every payoff.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace growth::vfi_nolabor {

// One pair's record: arrays of refine_lanes entries each (payoffs: `steps`
// rows of them, step by step). A null record keeps nothing.
struct RefinementRecord {
    std::int32_t steps = 0;             // steps a refinement may keep
    std::int32_t* start = nullptr;      // the start index l (0: none yet)
    std::int32_t* count = nullptr;      // steps kept
    std::uint64_t* outcomes = nullptr;  // bit k: step k's trial point became the best
    double* start_payoff = nullptr;     // the payoff of candidate l - 1
    double* payoffs = nullptr;          // step k's trial payoff at k * refine_lanes + lane

    explicit operator bool() const { return payoffs != nullptr; }
};

struct RefinementPaths {
    std::int32_t steps = 0;
    std::int32_t blocks = 0;
    std::size_t kept = 0;  // pairs with a record, the first ones in the order (state, block)
    std::vector<std::int32_t> start, count;
    std::vector<std::uint64_t> outcomes;
    std::vector<double> start_payoff, payoffs;

    // The record of block b (0-based) in state j (1-based), null if not kept.
    RefinementRecord record(std::int32_t b, std::int32_t j);
};

// Asks the processor to bring bytes [p, p + bytes) into the cache (time only).
inline void prefetch_bytes(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
}

// Asks the processor to bring a record into the cache: the records of a
// sweep are more than the caches hold, and their refinements start with
// reading them (time only; no value depends on it).
void prefetch_record(const RefinementRecord& record);

// The steps a refinement on this grid takes in the usual case, with a margin:
// its widest starting bracket (two grid steps) narrowed by 0.6 a step to the
// stopping width; at most 64, as many as the outcome bits.
std::int32_t refinement_steps_kept(const double* grid, std::int32_t nk);

// The bytes one pair's record takes.
std::size_t refinement_record_bytes(std::int32_t steps);

// Records for nk points in nz states, as many pairs as budget_bytes holds;
// none when `keeps` is false.
RefinementPaths make_refinement_paths(const double* grid, std::int32_t nk, std::int32_t nz, bool keeps,
                                      std::size_t budget_bytes);

}  // namespace growth::vfi_nolabor
