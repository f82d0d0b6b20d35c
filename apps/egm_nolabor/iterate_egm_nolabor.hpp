// The endogenous-grid method for the model without labor: iterates the
// continuation value in resources, then recovers the policies on the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_nolabor {

// value: the starting continuation value on entry, the value function
// u(c) + beta*E V on return; g_k, g_c: the policies on the model's grid. Uses
// the grid's recorded step. Prints a progress record every 50 iterations.
// Throws SolverDiverged when an iteration's distance is not a number (the
// iteration could never converge), NotConverged when it cannot converge
// (common/loop_guard.hpp) or reaches the settings' cap on iterations. Needs
// nk >= 2.
void iterate_egm_nolabor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                         Table& g_k, Table& g_c);

// The same as the algorithm reads, table by table: the oracle of the fast form.
void iterate_egm_nolabor_literal(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                                 Table& g_k, Table& g_c);

// Whether the iteration goes on after a distance: not while it is at most the
// tolerance. A distance that is not a number throws SolverDiverged.
bool egm_iteration_continues(const Model& model, double distance, std::int32_t counter);

}  // namespace growth::egm_nolabor
