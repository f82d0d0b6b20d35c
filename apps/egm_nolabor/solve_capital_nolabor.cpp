/*
 * Finds capital as the root of a residual that falls as capital rises, by Newton steps; factors
 * that depend only on z are computed once, ahead of the loop.
 */
#include "apps/egm_nolabor/solve_capital_nolabor.hpp"

#include <cmath>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth::egm_nolabor {

void solve_capital_nolabor(const Model& model, double& k_out, double amount, double z, double k_start) {
    const double alpha = model.calibration.alpha;
    const double one_minus_delta = model.derived.one_minus_delta;
    const double e_z = std::exp(z);
    const double alpha_e_z = alpha * e_z;
    double k = k_start;
    k_out = k;
    while (true) {
        const double f = amount - e_z * real_power(k, alpha) - one_minus_delta * k;
        const double f_prime = -one_minus_delta - alpha_e_z * real_power(k, model.derived.alpha_minus_one);
        const double k_new = k - f / f_prime;
        k_out = k_new;
        if (std::fabs(k_new - k) < model.calibration.newton_tolerance) break;
        // A NaN step fails the tolerance test above, so without this second exit the loop would
        // repeat on NaN forever.
        if (!std::isfinite(k_new)) break;
        k = k_new;
    }
}

}  // namespace growth::egm_nolabor
