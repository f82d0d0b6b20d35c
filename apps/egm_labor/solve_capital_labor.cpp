/*
 * Finds current capital by Newton's method on the gap between resources and what that capital
 * yields. Both public entries run the same loop in solve_from; one forms the exponential and the
 * powers itself, the other takes them ready-made. Each solve owns one CapitalBracket, which every
 * iterate passes through, so the halving count belongs to that solve alone.
 */
#include "apps/egm_labor/solve_capital_labor.hpp"

#include <cmath>

#include "common/capital_bracket.hpp"
#include "common/model.hpp"
#include "common/newton_limit.hpp"
#include "common/real_power.hpp"

namespace growth::egm_labor {

namespace {

// One Newton step: its residual f and its Newton iterate. F' takes
// alpha*exp(z) as one factor, formed once per solve.
struct Step {
    double f;
    double newton;
};

inline Step newton_step(const Model& model, double k, double k_pow_alpha, double k_pow_alpha_minus_one, double exp_z,
                        double alpha_exp_z, double labor_power, double resources) {
    // For positive k the residual falls as k rises, so it is positive below the root and negative
    // above. With alpha 0.5, full depreciation, exp_z and labor_power 1, k 1 and resources 2, f is
    // 1 and f_prime is -0.5, so the iterate is 3; the root is 4.
    const double f = resources - k_pow_alpha * exp_z * labor_power - model.derived.one_minus_delta * k;
    const double f_prime = -model.derived.one_minus_delta - labor_power * (k_pow_alpha_minus_one * alpha_exp_z);
    return {f, k - f / f_prime};
}

// The solve from k_next, whose powers the caller gives for the first step.
double solve_from(const Model& model, double exp_z, double alpha_exp_z, double labor_power, double c, double k_next,
                  double k_next_pow_alpha, double k_next_pow_alpha_minus_one, std::int32_t& halvings) {
    const double resources = k_next + c;
    const double tolerance = model.calibration.newton_tolerance;
    CapitalBracket bracket;
    double k = k_next;
    Step s =
        newton_step(model, k, k_next_pow_alpha, k_next_pow_alpha_minus_one, exp_z, alpha_exp_z, labor_power, resources);
    for (std::int32_t step = 1;; ++step) {
        bool halved = false;
        // An iterate that is not a number fails the tolerance comparison below, so the isfinite
        // test is what ends the loop for it.
        const double k_new = next_capital_iterate(bracket, resources, k, s.f, s.newton, halved);
        // A halving is no Newton step: its size says nothing about convergence.
        if ((!halved && std::fabs(k_new - k) < tolerance) || !std::isfinite(k_new)) {
            // Added rather than assigned, so one counter can run over many solves; a solve that
            // throws adds nothing.
            halvings += bracket.halvings;
            return k_new;
        }
        // Tested after convergence, so a solve that converges on the last allowed step still
        // returns.
        if (step == newton_step_limit) newton_not_converged("endogenous capital", std::fabs(k_new - k), tolerance);
        k = k_new;
        s = newton_step(model, k, real_power(k, model.calibration.alpha), real_power(k, model.derived.alpha_minus_one),
                        exp_z, alpha_exp_z, labor_power, resources);
    }
}

}  // namespace

std::int32_t solve_capital_labor(const Model& model, double& k_out, double z, double l, double c, double k_next) {
    const double exp_z = std::exp(z);
    std::int32_t halvings = 0;
    k_out = solve_from(model, exp_z, model.calibration.alpha * exp_z, real_power(l, model.derived.one_minus_alpha), c,
                       k_next, real_power(k_next, model.calibration.alpha),
                       real_power(k_next, model.derived.alpha_minus_one), halvings);
    return halvings;
}

double solve_capital_labor_from(const Model& model, double exp_z, double alpha_exp_z, double labor_power, double c,
                                double k_next, double k_next_pow_alpha, double k_next_pow_alpha_minus_one,
                                std::int32_t& halvings) {
    return solve_from(model, exp_z, alpha_exp_z, labor_power, c, k_next, k_next_pow_alpha, k_next_pow_alpha_minus_one,
                      halvings);
}

}  // namespace growth::egm_labor
