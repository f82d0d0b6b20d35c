// Value-function iteration without labor: grid search with a refinement
// between grid points, sweep after sweep until the sup norm of the change is
// below the tolerance.
#pragma once

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::vfi_nolabor {

// value: the starting table on entry, the last sweep's values on return. g_k,
// g_c: the capital and consumption policies on return (all nk x nz on the
// model's grid). Prints one progress record per sweep and the closing records.
// Throws SolverDiverged when a sweep's sup norm is not a number (the iteration
// could never converge), NotConverged when it cannot converge
// (common/loop_guard.hpp) or reaches the settings' cap on iterations.
void iterate_value_nolabor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                           Table& g_k, Table& g_c);

// The same with the literal sweep: the oracle of the fast one.
void iterate_value_nolabor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                   Table& value, Table& g_k, Table& g_c);

}  // namespace growth::vfi_nolabor
