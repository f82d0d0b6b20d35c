// The utility forms of the model without labor: u(c) = c^(1-tau)/(1-tau), log c
// at tau = 1, and what the solvers take of it (the scaled payoff (1-beta) u,
// marginal utility and its inverse, u at an endogenous point, u at the steady
// state). The form is chosen once, when the model is built (Derived::utility):
//
// - tau = 2: the powers c^(1-tau) = c^-1 and c^-tau = c^-2 are integer powers,
//   taken as the reciprocals 1/c and 1/(c*c), which round differently from the
//   real powers (and from single quotients such as -(1-beta)/c: the order of
//   each form below is part of its result);
// - tau = 1: the logarithm;
// - any other tau: real powers (real_power, the double std::pow gives).
//
// Every solver of the model and its literal twin take these forms from here,
// in the operation order each states; the results are compared bit for bit.
// The fast paths that rest on a form's properties (concavity, its derivative,
// a series of it) check the form they are given and state their arguments
// where they are: vfi_nolabor's payoff_tangent.hpp, payoff_series.hpp,
// gain_certificate.hpp, rest_slope_bound.hpp; utility_at_slope below.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth {

// u(c) at tau = 2: the integer power c^-1 = 1/c, times 1/(1-tau) (-1 exactly).
// For one double or four side by side (Double4, common/double_lanes.hpp; always
// inlined, so that no vector crosses a call, as that header says).
// (The four-wide instance never crosses a call, so the note on passing AVX
// vectors does not apply.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class T>
__attribute__((always_inline)) inline T utility_tau_two(double inv_one_minus_tau, T c) {
    return 1.0 / c * inv_one_minus_tau;
}
#pragma GCC diagnostic pop

// u(c) of the endogenous-grid method: utility_tau_two at tau = 2; log c at
// tau = 1; else c^(1-tau) times 1/(1-tau).
inline double utility_nolabor(const Model& model, double c) {
    const Derived& d = model.derived;
    switch (d.utility) {
    case UtilityForm::TauTwo: return utility_tau_two(d.inv_one_minus_tau, c);
    case UtilityForm::Log: return std::log(c);
    case UtilityForm::General: break;
    }
    return real_power(c, d.one_minus_tau) * d.inv_one_minus_tau;
}

// u(c) of the general form at an endogenous point, whose consumption
// c = slope^(-1/tau) inverts the slope of the continuation value there:
// c^(1-tau) = c * c^(-tau) = c * slope, so c times the slope times 1/(1-tau).
// One real power a point, the slope's, instead of a second one for the
// utility; the product is within a few units in the last place of the power,
// and the endogenous-grid method defines its points' utility so.
inline double utility_product_at_slope(double inv_one_minus_tau, double c, double slope) {
    return c * slope * inv_one_minus_tau;
}

// u(c) at an endogenous point (see utility_product_at_slope). Where the slope
// is not a positive finite number the product would part from the power
// beyond rounding: 0 * infinity where the slope is 0 or infinite (the power
// gives the limit, 0 or an infinity), the other sign or a number instead of
// none where it is negative and -1/tau an integer. Those points take the
// power. With tau = 2 and 1, utility_nolabor.
inline double utility_at_slope(const Model& model, double c, double slope) {
    const Derived& d = model.derived;
    if (d.utility != UtilityForm::General || !(slope > 0.0 && slope < std::numeric_limits<double>::infinity()))
        return utility_nolabor(model, c);
    return utility_product_at_slope(d.inv_one_minus_tau, c, slope);
}

// Whether none of the n slopes is 0, infinite, negative or not a number: then
// utility_at_slope is the product at every point. Free of branches, so that
// it vectorizes.
inline bool slopes_positive_finite(const double* slope, std::int32_t n) {
    bool other = false;
    for (std::int32_t q = 0; q < n; ++q) other |= !(slope[q] > 0.0) | !(slope[q] < std::numeric_limits<double>::infinity());
    return !other;
}

// What the scaled payoff needs of the model, small enough for the search loops
// of value iteration to keep in registers.
struct PayoffConstants {
    double one_minus_beta;
    double one_minus_tau;
    double inv_one_minus_tau;
    UtilityForm form;
};

inline PayoffConstants payoff_constants(const Model& model) {
    const Derived& d = model.derived;
    return {d.one_minus_beta, d.one_minus_tau, d.inv_one_minus_tau, d.utility};
}

// The period payoff (1-beta) u(c) of the scaled Bellman equation at tau = 2:
// the integer power c^-1 = 1/c, then times (1-beta), then times -1. The single
// quotient -(1-beta)/c rounds differently. For one double or four side by side
// (always inlined, as utility_tau_two).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class T>
__attribute__((always_inline)) inline T scaled_payoff_tau_two(double one_minus_beta, T c) {
    return 1.0 / c * one_minus_beta * -1.0;
}
#pragma GCC diagnostic pop

// (1-beta) u(c): scaled_payoff_tau_two at tau = 2; (1-beta) times log c at
// tau = 1; else (1-beta) times (c^(1-tau) times 1/(1-tau)).
inline double scaled_payoff(const PayoffConstants& p, double c) {
    switch (p.form) {
    case UtilityForm::TauTwo: return scaled_payoff_tau_two(p.one_minus_beta, c);
    case UtilityForm::Log: return p.one_minus_beta * std::log(c);
    case UtilityForm::General: break;
    }
    return p.one_minus_beta * (real_power(c, p.one_minus_tau) * p.inv_one_minus_tau);
}

inline double scaled_payoff(const Model& model, double c) {
    return scaled_payoff(payoff_constants(model), c);
}

// u'(c) of the Euler errors: the integer power c^-2 = 1/(c*c) at tau = 2, else
// the real power c^-tau (c^-1 at tau = 1).
inline double marginal_utility_nolabor(const Model& model, double c) {
    if (model.derived.utility == UtilityForm::TauTwo) return 1.0 / (c * c);
    return real_power(c, -model.calibration.tau);
}

// The consumption whose marginal utility is x: x^(-1/tau), a real power in
// every form (the endogenous points, the Euler errors' implied consumption).
inline double consumption_at_marginal_utility(double minus_inv_tau, double x) {
    return real_power(x, minus_inv_tau);
}

inline double consumption_at_marginal_utility_nolabor(const Model& model, double x) {
    return consumption_at_marginal_utility(model.derived.minus_inv_tau, x);
}

// u(c) as the derived starting values take it (off the baseline; the
// baseline's are tabled): log c at tau = 1, else c^(1-tau) divided by (1-tau),
// with 1-tau formed anew: a quotient in every other form, tau = 2 too.
inline double utility_quotient_nolabor(const Model& model, double c) {
    const double tau = model.calibration.tau;
    if (model.derived.utility == UtilityForm::Log) return std::log(c);
    return std::pow(c, 1.0 - tau) / (1.0 - tau);
}

}  // namespace growth
