// What both labor programs do after their solve: the accuracy report and the
// solution files.
#pragma once

#include <cstdint>

#include "common/capital_grid.hpp"
#include "common/shock_chain.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth {

// Euler errors on the grid (written to euler_errors.txt), then the
// simulated-path summary from the steady state.
void report_accuracy_labor(TextSink& console, const Table& value, const Table& g_k, const Table& g_c,
                           const Table& g_l, const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain,
                           double k_ss);

// value.txt (41F20.10), then g_l.txt, g_k.txt and g_c.txt (41F14.7).
void write_solution_labor(const Table& value, const Table& g_l, const Table& g_k, const Table& g_c);

}  // namespace growth
