// What every sweep of the labor value iteration does after its search, and
// what the iteration does after its last sweep. Shared by the fast and the
// literal form so that both print and store the same.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth {

struct SweepChange {
    double sup_norm;      // largest |new value - value|
    double labor_change;  // largest |new labor - g_l|
};

// Largest absolute differences; a not-a-number difference makes the result
// not a number, so a table that went bad cannot look converged.
SweepChange sweep_change(const Table& new_value, const Table& value, const Table& new_labor, const Table& g_l);

// Progress record of sweep `sweep`; throws SolverDiverged after printing it if
// the sup norm is not a number. Returns whether the iteration has converged.
bool report_sweep(TextSink& console, std::int32_t sweep, const SweepChange& change);

// Closing records and the consumption policy implied by g_k and g_l.
void finish_value_labor(TextSink& console, double sup_norm, Table& g_c, const Table& g_k, const Table& g_l,
                        const double* grid, std::int32_t nk, const std::vector<double>& z);

}  // namespace growth
