// Current capital from resources: the Newton solve of the endogenous-grid method.
#pragma once

#include <cstdint>

#include "common/model.hpp"

namespace growth::egm_nolabor {

// k_out receives the capital k with exp(z)*k^alpha + (1-delta)*k = amount, by
// Newton's method from k_start; it is written after every step, so it holds the
// last iterate. The steps go on until a Newton step is smaller than the Newton
// tolerance, or until an iterate is not finite (an amount or start that is not
// a number): then k_out holds that non-finite iterate, where the plain method
// would never stop. A step that would leave the positive capitals is replaced
// by the middle of the bracket that holds the root (common/capital_bracket.hpp);
// returns the number of such steps (0 wherever plain Newton stays positive, as
// on the baseline). After newton_step_limit steps it throws NotConverged
// (common/newton_limit.hpp).
std::int32_t solve_capital_nolabor(const Model& model, double& k_out, double amount, double z, double k_start);

}  // namespace growth::egm_nolabor
