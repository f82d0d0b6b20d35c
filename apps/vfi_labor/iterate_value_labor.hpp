// Value-function iteration of the model with labor: grid search over
// next-period capital with labor from the intratemporal condition, refined
// between grid points from the second sweep on.
#pragma once

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::vfi_labor {

// Iterates to convergence of the sup norm; prints one progress record per
// sweep and the closing records. On return value, g_k, g_l hold the last
// sweep's tables (nk x nz on the model's grid) and g_c the consumption they
// imply. g_l is read on entry only as the reference of the first sweep's
// labor change. Throws SolverDiverged when a sweep's sup norm is not a number
// (such a sweep can never converge), NotConverged when the iteration cannot
// converge (common/loop_guard.hpp) or reaches the settings' cap on iterations.
void iterate_value_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                         Table& g_k, Table& g_c, Table& g_l);

// The same iteration evaluated candidate by candidate as the method states it:
// every sweep solves labor, consumption and the expectation afresh. Slow; the
// oracle the fast form is held against.
void iterate_value_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                                 Table& g_k, Table& g_c, Table& g_l);

}  // namespace growth::vfi_labor
