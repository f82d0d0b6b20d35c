// Current capital from which consumption c and next-period capital k_next are
// affordable with labor l: exp(z) k^alpha l^(1-alpha) + (1-delta) k = c + k_next,
// by Newton's method from k = k_next.
#pragma once

#include <cstdint>

#include "common/model.hpp"

namespace growth::egm_labor {

// k_out receives the last iterate. The iteration ends when a Newton step is
// smaller than newton_tolerance, or when an iterate is not finite (inputs that
// are not numbers, or no positive capital affording c + k_next): such an
// iterate can never pass the step test, and it is the result. A step that
// would leave the positive capitals is replaced by the middle of the bracket
// that holds the root (common/capital_bracket.hpp); returns the number of such
// steps (0 wherever plain Newton stays positive, as on the baseline). After
// newton_step_limit steps it throws NotConverged (common/newton_limit.hpp).
std::int32_t solve_capital_labor(const Model& model, double& k_out, double z, double l, double c, double k_next);

// The same iteration with the factors supplied by the caller: exp_z = exp(z),
// alpha_exp_z = alpha*exp(z), labor_power = l^(1-alpha), and k_next^alpha and
// k_next^(alpha-1) for the first step. Returns the bits solve_capital_labor
// leaves in k_out, and adds its count of halved steps to `halvings`.
double solve_capital_labor_from(const Model& model, double exp_z, double alpha_exp_z, double labor_power, double c,
                                double k_next, double k_next_pow_alpha, double k_next_pow_alpha_minus_one,
                                std::int32_t& halvings);

}  // namespace growth::egm_labor
