// An upper bound of the payoff at consumptions below one whose payoff is
// known, without a power: the tangent of the concave utility there.
//
// The grid search passes over a run of candidates when the payoff of its first
// one plus the run's largest expectation cannot beat the best value; any upper
// bound of that payoff serves as well (the candidates passed over could not have
// improved the search either way), only a looser one passes over less. For tau
// other than 2 the payoff costs a real power, and the tangent at the last
// candidate evaluated bounds it for a handful of operations.
#pragma once

#include <cmath>

#include "nolabor/utility_nolabor.hpp"

namespace growth::vfi_nolabor {

struct PayoffTangent {
    double c = 0.0;       // the consumption of the point of contact
    double payoff = 0.0;  // its payoff, as scaled_payoff computes it
    double slope = 0.0;   // a little below the derivative there

    // u is concave, so below c it lies under any line through (c, u(c)) whose
    // slope is at most u'(c); the margin covers the rounding of the payoffs
    // (each within a few units in the last place of the exact value) and of
    // this bound, many times over. Not-a-number bounds pass over nothing.
    double upper(double c_below) const {
        const double drop = slope * (c - c_below);
        return (payoff - drop) + 0x1p-36 * (std::fabs(payoff) + std::fabs(drop));
    }
};

// u'(c) is (1-beta) c^-tau: payoff * (1-tau) / c from the power's payoff, or
// (1-beta) / c for log utility.
inline PayoffTangent payoff_tangent(const PayoffConstants& p, double c, double payoff) {
    const double derivative = p.form == UtilityForm::Log ? p.one_minus_beta / c : payoff * p.one_minus_tau / c;
    return {c, payoff, derivative * (1.0 - 0x1p-36)};
}

}  // namespace growth::vfi_nolabor
