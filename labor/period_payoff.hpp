// Consumption and the scaled period payoff of the model with labor, in the
// operation order every solver of this model uses (results are compared bit
// for bit between solvers and their literal forms).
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
// tau = 1, else (c^theta (1-l)^(1-theta))^(1-tau)/(1-tau).
inline double utility_labor_general(const Model& model, double c, double labor) {
    const double theta = model.calibration.theta;
    if (model.derived.log_utility) return theta * std::log(c) + model.derived.one_minus_theta * std::log(1.0 - labor);
    const double kernel = real_power(c, theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
    return real_power(kernel, model.derived.one_minus_tau) * model.derived.inv_one_minus_tau;
}

// (1-beta) u(c, l); with tau = 2 the utility kernel c^theta (1-l)^(1-theta) is
// raised to the integer power -1, that is divided into 1.
inline double period_payoff_labor(const Model& model, double c, double labor) {
    if (!model.derived.tau_is_two) return model.derived.one_minus_beta * utility_labor_general(model, c, labor);
    const double kernel =
        real_power(c, model.calibration.theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
    return -(model.derived.one_minus_beta * (1.0 / kernel));
}

}  // namespace growth
