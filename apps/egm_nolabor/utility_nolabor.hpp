// The utility of the endogenous points' consumption.
#pragma once

#include <cmath>
#include <limits>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth::egm_nolabor {

// u(c): with tau = 2 the integer power c^(1-tau) = c^-1 times 1/(1-tau); log c
// with tau = 1; else c^(1-tau)/(1-tau).
inline double utility_nolabor(const Model& model, double c) {
    const Derived& d = model.derived;
    if (d.tau_is_two) return 1.0 / c * d.inv_one_minus_tau;
    if (d.log_utility) return std::log(c);
    return real_power(c, d.one_minus_tau) * d.inv_one_minus_tau;
}

// u(c) at an endogenous point, whose consumption c = slope^(-1/tau) inverts
// the slope of the continuation value there. With tau other than 2 and 1,
// c^(1-tau) = c * c^(-tau) = c * slope: one real power a point, the slope's,
// instead of a second one for the utility (a few units in the last place from
// the power). Where the slope is not a positive finite number the product
// would part from the power beyond rounding: 0 * infinity where the slope is
// 0 or infinite (the power gives the limit, 0 or an infinity), the other sign
// or a number instead of none where it is negative and -1/tau an integer.
// Those points take the power. With tau = 2 and 1, utility_nolabor.
inline double utility_at_slope(const Model& model, double c, double slope) {
    const Derived& d = model.derived;
    if (d.tau_is_two || d.log_utility || !(slope > 0.0 && slope < std::numeric_limits<double>::infinity()))
        return utility_nolabor(model, c);
    return c * slope * d.inv_one_minus_tau;
}

}  // namespace growth::egm_nolabor
