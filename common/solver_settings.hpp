// The settings of a run its solvers read, beside the economy they solve
// (Model): the cap on the iterations of every loop, the memory the stored
// period payoffs may take, and where the loops record how they converged and
// the methods the safeguards they needed (the run summary). The frame builds
// them from the run's keys (common/program_main.cpp); a solver takes them as
// `const SolverSettings&` next to `const Model&`.
#pragma once

#include <cstdint>
#include <vector>

#include "common/run_summary.hpp"

namespace growth {

// The default payoff memory: what the default grid of 1000 points needs several
// times over, a small part of a machine with a few gigabytes.
inline constexpr std::int64_t default_payoff_memory_mb = 256;
inline constexpr std::int64_t max_payoff_memory_mb = 1048576;

struct SolverSettings {
    // The cap on the iterations of each solver loop (0: none).
    std::int64_t max_iterations = 0;
    // The memory, in MB, stored period payoffs may take (vfi_nolabor's sweeps,
    // egm_labor's Bellman steps); payoffs beyond it are computed again when needed.
    std::int64_t payoff_memory_mb = default_payoff_memory_mb;
    // Where the solver loops record how they converged, or null.
    std::vector<LoopFigures>* loop_record = nullptr;
    // Where the methods record the safeguards they needed (record_safeguard), or null.
    std::vector<SafeguardUse>* safeguard_record = nullptr;
};

// Adds count uses of the safeguard `what` to the settings' record (nothing for
// a count of 0 or without a record).
void record_safeguard(const SolverSettings& settings, const char* what, std::int64_t count);

}  // namespace growth
