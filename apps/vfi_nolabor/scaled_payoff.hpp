// The period payoff of the scaled Bellman equation, (1-beta)*u(c).
#pragma once

#include <cmath>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth::vfi_nolabor {

// What the payoff needs of the model, small enough for the search loops to
// keep in registers.
struct PayoffConstants {
    double one_minus_beta;
    double one_minus_tau;
    double inv_one_minus_tau;
    bool tau_is_two;
    bool log_utility;
};

inline PayoffConstants payoff_constants(const Model& model) {
    const Derived& d = model.derived;
    return {d.one_minus_beta, d.one_minus_tau, d.inv_one_minus_tau, d.tau_is_two, d.log_utility};
}

// With tau = 2, u(c) = c^-1 times -1: the integer power c^-1 = 1/c, then times
// (1-beta), then times -1. The single quotient -(1-beta)/c rounds differently.
// Otherwise (1-beta) times log c (tau = 1) or c^(1-tau)/(1-tau).
inline double scaled_payoff(const PayoffConstants& p, double c) {
    if (p.tau_is_two) return 1.0 / c * p.one_minus_beta * -1.0;
    if (p.log_utility) return p.one_minus_beta * std::log(c);
    return p.one_minus_beta * (real_power(c, p.one_minus_tau) * p.inv_one_minus_tau);
}

inline double scaled_payoff(const Model& model, double c) {
    return scaled_payoff(payoff_constants(model), c);
}

}  // namespace growth::vfi_nolabor
