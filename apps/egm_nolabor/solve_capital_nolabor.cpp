/*
 * Inverts resources into capital by finding the root of f(k) = amount - e^z k^alpha - (1-delta) k.
 * Each pass takes a Newton step, lets the bracket replace it where needed, and then tests for a
 * stop; the exponential is computed once because z is fixed throughout.
 */
#include "apps/egm_nolabor/solve_capital_nolabor.hpp"

#include <cmath>

#include "common/capital_bracket.hpp"
#include "common/model.hpp"
#include "common/newton_limit.hpp"
#include "common/real_power.hpp"

namespace growth::egm_nolabor {

std::int32_t solve_capital_nolabor(const Model& model, double& k_out, double amount, double z, double k_start) {
    const double alpha = model.calibration.alpha;
    const double one_minus_delta = model.derived.one_minus_delta;
    const double tolerance = model.calibration.newton_tolerance;
    const double e_z = std::exp(z);
    const double alpha_e_z = alpha * e_z;
    double k = k_start;
    k_out = k;
    CapitalBracket bracket;
    for (std::int32_t step = 1;; ++step) {
        const double f = amount - e_z * real_power(k, alpha) - one_minus_delta * k;
        const double f_prime = -one_minus_delta - alpha_e_z * real_power(k, model.derived.alpha_minus_one);
        bool halved = false;
        const double k_new = next_capital_iterate(bracket, amount, k, f, k - f / f_prime, halved);
        k_out = k_new;
        // A halving is no Newton step: its size says nothing about convergence.
        if (!halved && std::fabs(k_new - k) < tolerance) break;
        // With a NaN iterate the tolerance comparison is false, so this test is what ends the
        // loop.
        if (!std::isfinite(k_new)) break;
        // Comes after both exits, so a solve that converges on the last permitted step still
        // returns normally.
        if (step == newton_step_limit) newton_not_converged("capital recovery", std::fabs(k_new - k), tolerance);
        k = k_new;
    }
    return bracket.halvings;
}

}  // namespace growth::egm_nolabor
