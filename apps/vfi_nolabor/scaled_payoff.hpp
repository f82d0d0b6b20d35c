// The period payoff of the scaled Bellman equation, (1-beta)*u(c).
#pragma once

#include "common/model.hpp"

namespace growth::vfi_nolabor {

// With tau = 2, u(c) = c^-1 times -1: the integer power c^-1 = 1/c, then times
// (1-beta), then times -1. The single quotient -(1-beta)/c rounds differently.
inline double scaled_payoff(const Model& model, double c) {
    return 1.0 / c * model.derived.one_minus_beta * -1.0;
}

}  // namespace growth::vfi_nolabor
