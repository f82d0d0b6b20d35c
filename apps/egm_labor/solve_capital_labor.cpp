/*
 * Solves the budget equation for current capital by Newton's method, starting at next-period
 * capital. Both entry points share one step function and the same stopping tests; the second takes
 * its exponentials, labor power and first-step powers ready-made.
 */
#include "apps/egm_labor/solve_capital_labor.hpp"

#include <cmath>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth::egm_labor {

namespace {

// One Newton step. F' takes alpha*exp(z) as one factor, formed once per solve.
inline double newton_step(const Model& model, double k, double k_pow_alpha, double k_pow_alpha_minus_one, double exp_z,
                          double alpha_exp_z, double labor_power, double resources) {
    // With alpha 0.5, one_minus_delta 0.5, exp_z and labor_power 1, c 1 and k = k_next = 4: f = 5
    // - 2 - 2 = 1, f_prime = -0.5 - 0.25 = -0.75, so the step moves k up to about 5.333.
    const double f = resources - k_pow_alpha * exp_z * labor_power - model.derived.one_minus_delta * k;
    const double f_prime = -model.derived.one_minus_delta - labor_power * (k_pow_alpha_minus_one * alpha_exp_z);
    return k - f / f_prime;
}

}  // namespace

void solve_capital_labor(const Model& model, double& k_out, double z, double l, double c, double k_next) {
    const double exp_z = std::exp(z);
    const double labor_power = real_power(l, model.derived.one_minus_alpha);
    const double resources = k_next + c;
    const double alpha_exp_z = model.calibration.alpha * exp_z;
    double k = k_next;
    k_out = k;
    for (;;) {
        const double k_new =
            newton_step(model, k, real_power(k, model.calibration.alpha), real_power(k, model.derived.alpha_minus_one),
                        exp_z, alpha_exp_z, labor_power, resources);
        k_out = k_new;
        if (std::fabs(k_new - k) < model.calibration.newton_tolerance) return;
        // A NaN step fails the tolerance test, so without this exit the loop would never end.
        if (!std::isfinite(k_new)) return;
        k = k_new;
    }
}

double solve_capital_labor_from(const Model& model, double exp_z, double alpha_exp_z, double labor_power, double c,
                                double k_next, double k_next_pow_alpha, double k_next_pow_alpha_minus_one) {
    const double resources = k_next + c;
    double k = k_next;
    // The supplied powers belong to k_next, so they serve this first step only; later iterates
    // need their own.
    double k_new =
        newton_step(model, k, k_next_pow_alpha, k_next_pow_alpha_minus_one, exp_z, alpha_exp_z, labor_power, resources);
    for (;;) {
        if (std::fabs(k_new - k) < model.calibration.newton_tolerance) return k_new;
        if (!std::isfinite(k_new)) return k_new;
        k = k_new;
        k_new = newton_step(model, k, real_power(k, model.calibration.alpha),
                            real_power(k, model.derived.alpha_minus_one), exp_z, alpha_exp_z, labor_power, resources);
    }
}

}  // namespace growth::egm_labor
