// The utility forms of the model with labor, u(c, l) =
// (c^theta (1-l)^(1-theta))^(1-tau)/(1-tau), theta log c + (1-theta) log(1-l)
// at tau = 1, and what the solvers take of it (the scaled period payoff, the
// endogenous-grid stages' consumption and utility from a slope, marginal
// utility and its inverse, u at the steady state); with them the consumption
// the payoff is taken at. The form is chosen once, when the model is built
// (Derived::utility):
//
// - tau = 2: the kernel c^theta (1-l)^(1-theta) raised to the integer power
//   -1, that is divided into 1 (the payoff only: the stages' and the Euler
//   errors' powers have real exponents at every tau);
// - tau = 1: the logarithms;
// - any other tau: real powers (real_power, the double std::pow gives).
//
// Every solver of the model and its literal twin take these forms from here,
// in the operation order each states (results are compared bit for bit, and
// where two stages associate a product differently both orders are kept,
// each named). The fast paths that rest on a form's properties check the form
// they are given and state their arguments where they are (vfi_labor's
// tail_bound.cpp).
#pragma once

#include <cmath>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth {

// exp(z) k^alpha l^(1-alpha) + (1-delta) k - k_next, evaluated left to right;
// output_scale is exp(z) k^alpha and undepreciated (1-delta) k.
inline double consumption_from_scale(const Model& model, double output_scale, double undepreciated, double labor,
                                     double k_next) {
    return output_scale * real_power(labor, model.derived.one_minus_alpha) + undepreciated - k_next;
}

inline double consumption_with_labor(const Model& model, double k, double z, double labor, double k_next) {
    return consumption_from_scale(model, std::exp(z) * real_power(k, model.calibration.alpha),
                                  model.derived.one_minus_delta * k, labor, k_next);
}

// u(c, l) of any tau other than 2: theta log c + (1-theta) log(1-l) when
// tau = 1, else (c^theta (1-l)^(1-theta))^(1-tau) times 1/(1-tau).
inline double utility_labor_general(const Model& model, double c, double labor) {
    const double theta = model.calibration.theta;
    if (model.derived.utility == UtilityForm::Log)
        return theta * std::log(c) + model.derived.one_minus_theta * std::log(1.0 - labor);
    const double kernel = real_power(c, theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
    return real_power(kernel, model.derived.one_minus_tau) * model.derived.inv_one_minus_tau;
}

// (1-beta) u(c, l); with tau = 2 the utility kernel c^theta (1-l)^(1-theta) is
// raised to the integer power -1, that is divided into 1, and the payoff is
// -((1-beta) (1/kernel)). (Written (1/kernel) (1-beta) (1/(1-tau)), as one
// stage once had it, it is the same double wherever a payoff is taken: c > 0
// and l in (0, 1) make 1/kernel a number, the products commute, and times
// 1/(1-tau) = -1 is the change of sign.)
inline double period_payoff_labor(const Model& model, double c, double labor) {
    if (model.derived.utility != UtilityForm::TauTwo)
        return model.derived.one_minus_beta * utility_labor_general(model, c, labor);
    const double kernel =
        real_power(c, model.calibration.theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
    return -(model.derived.one_minus_beta * (1.0 / kernel));
}

// The endogenous-grid stages: with labor l, the marginal utility of
// consumption is theta c^(theta(1-tau)-1) (1-l)^((1-theta)(1-tau)), so the
// consumption at which it equals the slope d of the continuation value is
// (d/theta (1-l)^(-(1-theta)(1-tau)))^(1/(theta(1-tau)-1)) (theta cancels in
// the log form, whose exponents are -1 and 0).
// The leisure factor (1-l)^(-(1-theta)(1-tau)) of a labor.
inline double leisure_marginal_labor(const Model& model, double labor) {
    return real_power(1.0 - labor, model.derived.minus_leisure_exponent);
}

// The consumption at slope d, from the leisure factor: the factor times
// (d times 1/theta), to the power 1/(theta(1-tau)-1). (The fixed-labor stage
// once formed (d times 1/theta) times the factor: the same double, the factor
// being a number there.)
inline double consumption_at_slope_labor(const Model& model, double leisure_marginal, double d) {
    return real_power(leisure_marginal * (d * model.derived.inv_theta), model.derived.inv_mu_c_exponent);
}

// The leisure terms of u(c, l) at a labor fixed in every state: the factor
// (1-l)^((1-theta)(1-tau)) of the power form, and (1-theta) log(1-l) of the
// log form.
inline double leisure_utility_labor(const Model& model, double labor) {
    return real_power(1.0 - labor, model.derived.leisure_exponent);
}

inline double log_leisure_labor(const Model& model, double labor) {
    return model.derived.one_minus_theta * std::log(1.0 - labor);
}

// u(c, l) of the fixed-labor stage, from the leisure terms of its one labor:
// theta log c + log_leisure ((1-theta) log(1-l)) when tau = 1, else
// leisure_power ((1-l)^((1-theta)(1-tau))) times c^(theta(1-tau)), times
// 1/(1-tau), left to right.
inline double utility_at_fixed_leisure(const Model& model, double leisure_power, double log_leisure, double c) {
    if (model.derived.utility == UtilityForm::Log) return model.calibration.theta * std::log(c) + log_leisure;
    return leisure_power * real_power(c, model.derived.theta_one_minus_tau) * model.derived.inv_one_minus_tau;
}

// u(c, l) of the endogenous-grid stage with the labor policy: theta log c +
// (1-theta) log(1-l) when tau = 1, else (1-l)^((1-theta)(1-tau)) times the
// product of c^(theta(1-tau)) and 1/(1-tau): the other association than
// utility_at_fixed_leisure's, each stage's own.
inline double utility_at_stage_labor(const Model& model, double labor, double c) {
    if (model.derived.utility == UtilityForm::Log)
        return model.calibration.theta * std::log(c) + model.derived.one_minus_theta * std::log(1.0 - labor);
    return real_power(1.0 - labor, model.derived.leisure_exponent) *
           (real_power(c, model.derived.theta_one_minus_tau) * model.derived.inv_one_minus_tau);
}

// The Euler errors: the marginal utility of consumption c with labor l, less
// its factor theta (which cancels in the equation): c^(theta(1-tau)-1) times
// (1-l)^((1-theta)(1-tau)).
inline double marginal_utility_labor(const Model& model, double c, double labor) {
    return real_power(c, model.derived.mu_c_exponent) * real_power(1.0 - labor, model.derived.leisure_exponent);
}

// The consumption whose marginal utility (as marginal_utility_labor) is x at
// labor l: (x divided by (1-l)^((1-theta)(1-tau)))^(1/(theta(1-tau)-1)).
inline double consumption_at_marginal_utility_labor(const Model& model, double x, double labor) {
    return real_power(x / real_power(1.0 - labor, model.derived.leisure_exponent), model.derived.inv_mu_c_exponent);
}

// u(c, l) as the derived starting values take it (off the baseline; the
// baseline's are tabled): its kernel carries theta on leisure too, as the
// tabled constants do: theta log c + theta log(1-l) when tau = 1, else
// (c^theta (1-l)^theta)^(1-tau) divided by (1-tau), 1-tau formed anew.
inline double utility_quotient_labor(const Model& model, double c, double labor) {
    const double theta = model.calibration.theta;
    const double tau = model.calibration.tau;
    if (model.derived.utility == UtilityForm::Log) return theta * std::log(c) + theta * std::log(1.0 - labor);
    const double kernel = std::pow(c, theta) * std::pow(1.0 - labor, theta);
    return std::pow(kernel, 1.0 - tau) / (1.0 - tau);
}

}  // namespace growth
