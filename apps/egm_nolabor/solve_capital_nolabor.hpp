// Current capital from resources: the Newton solve of the endogenous-grid method.
#pragma once

#include "common/model.hpp"

namespace growth::egm_nolabor {

// k_out receives the capital k with exp(z)*k^alpha + (1-delta)*k = amount, by
// Newton's method from k_start; it is written after every step, so it holds the
// last iterate. The steps go on until two iterates differ by less than the
// Newton tolerance, or until an iterate is not finite (an amount or start that
// is not a number, or a step through a non-positive capital): then k_out holds
// that non-finite iterate, where the plain method would never stop.
void solve_capital_nolabor(const Model& model, double& k_out, double amount, double z, double k_start);

}  // namespace growth::egm_nolabor
