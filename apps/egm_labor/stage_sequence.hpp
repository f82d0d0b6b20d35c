// The solve of egm_labor: the starting value, the fixed-labor stage, the first
// Bellman step, and the stage loop of policy inversion, endogenous-grid stage
// with labor policy and Bellman step while the Bellman step still changes the
// value table by the tolerance or more.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {

struct StageCounts {
    std::int32_t fixed_labor_iterations = 0;
    std::int32_t passes = 0;
    std::vector<std::int32_t> inner_iterations;  // of the endogenous-grid stage, one per pass
    std::int32_t bellman_steps = 0;              // after the passes settled (stage_loop_settled), else 0
    double sup_norm = 0.0;                       // of the last Bellman step
};

// The tables (nk x nz on the model's grid) are created by the caller; value is
// overwritten with the starting value (fill_initial_value), and g_l is read by
// the first Bellman step as it stands (the driver passes zeros). endo_capital is filled only if a pass
// runs. Where the passes settle above the tolerance (stage_loop_settled), or a
// pass's endogenous-grid stage cannot converge (it stalls or cycles, or its
// distance or labor is not a number), or its sup_norm is not a number, the
// solve goes on from the tables of the best Bellman step so far by Bellman
// steps alone until sup_norm is less than the tolerance (counts.bellman_steps;
// one console record says why). Throws SolverDiverged when a Bellman step's
// sup_norm is not a number there, and NotConverged when a loop cannot converge
// (common/loop_guard.hpp) or reaches the settings' cap on iterations.
StageCounts solve_egm_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                            Table& g_k, Table& g_c, Table& g_l, Table& endo_capital);

// The same sequence with the literal form of every stage. Test oracle.
StageCounts solve_egm_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                    Table& value, Table& g_k, Table& g_c, Table& g_l, Table& endo_capital);

// value(i, j) = i/1000 - the model's starting offset (egm_labor_start_offset,
// labor/starting_values_labor.hpp: 100.30884251670852 at the baseline) for
// every cell.
void fill_initial_value(const Model& model, Table& value);

}  // namespace growth::egm_labor
