// The first stage of egm_labor: the endogenous-grid method with labor fixed at
// one level in every state, iterating on the continuation value and working in
// resources, so that no current capital is ever solved for.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {

// Returns the number of iterations. value: the starting continuation value on
// entry; on return the value function on the model's grid times 1-beta. labor:
// the level labor is fixed at in every state. Uses the grid's step as the
// finite-difference step and prints "Iteration: " n "Tolerance " distance
// every 100 iterations. Throws SolverDiverged if the distance is not a number,
// as it could then never fall to the tolerance, NotConverged when the stage
// cannot converge (common/loop_guard.hpp) or reaches the settings' cap.
std::int32_t iterate_egm_fixed_labor(const Model& model, const SolverSettings& settings, TextSink& console,
                                     Table& value, double labor);

// The literal form: full-scan interpolation and expectations one entry at a time.
// Test oracle.
std::int32_t iterate_egm_fixed_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                             Table& value, double labor);

}  // namespace growth::egm_labor
