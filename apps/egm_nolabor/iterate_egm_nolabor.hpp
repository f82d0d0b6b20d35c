// The endogenous-grid method for the model without labor: iterates the
// continuation value in resources, then recovers the policies on the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "common/capital_grid.hpp"
#include "common/model.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_nolabor {

// value: the starting continuation value on entry, the value function
// u(c) + beta*E V on return; g_k, g_c: the policies on the grid. Uses the
// grid's recorded step. Prints a progress record every 50 iterations. Throws
// SolverDiverged when an iteration's distance is not a number (the iteration
// could never converge). Needs nk >= 2.
void iterate_egm_nolabor(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c,
                         const CapitalGrid& grid, std::int32_t nk, const std::vector<double>& z,
                         const Matrix& transition);

// The same as the algorithm reads, table by table: the oracle of the fast form.
void iterate_egm_nolabor_literal(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c,
                                 const CapitalGrid& grid, std::int32_t nk, const std::vector<double>& z,
                                 const Matrix& transition);

// Whether the iteration goes on after a distance: not while it is at most the
// tolerance. A distance that is not a number throws SolverDiverged.
bool egm_iteration_continues(const Model& model, double distance, std::int32_t counter);

}  // namespace growth::egm_nolabor
