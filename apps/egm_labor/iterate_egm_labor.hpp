// The endogenous-grid stage inside the stage loop of egm_labor: labor is read
// from the labor policy at the endogenous capital, the slope of the
// continuation value comes from a cubic least-squares fit, and the current
// capital is solved by Newton's method.
#pragma once

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {

// Returns the number of iterations. value: unscaled on entry, times 1-beta on return. endo_capital: from the
// policy inversion on entry, the endogenous capital of the last iteration on
// return. Iterates while 0.1*sup_norm is less than the distance, printing
// "Iteration: " n "Tolerance " distance every 10 iterations.
//
// When 0.1*sup_norm is already at least 1.0 (the distance before the first
// iteration) no iteration runs and the result is the entry table times 1-beta.
// A distance that is not a number would leave the iteration as if it had
// converged: it throws SolverDiverged instead.
std::int32_t iterate_egm_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                               Table& endo_capital, const Table& g_l, double sup_norm);

// The literal form: full-scan interpolation, one Newton solve per cell through
// solve_capital_labor, expectations one entry at a time. Test oracle.
std::int32_t iterate_egm_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                       Table& value, Table& endo_capital, const Table& g_l, double sup_norm);

}  // namespace growth::egm_labor
