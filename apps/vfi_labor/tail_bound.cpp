#include "apps/vfi_labor/tail_bound.hpp"

#include <cmath>
#include <limits>

#include "common/real_power.hpp"
#include "labor/period_payoff.hpp"

namespace growth::vfi_labor {

namespace {

// Relative allowance on the tangent's slope for the distance between the
// solved labor and the best one; an anchor whose labor may be farther bounds
// nothing.
constexpr double slope_allowance = 1e-6;
constexpr double slope_error_limit = 1e-7;
// Relative allowance of every test for rounding: a handful of operations on
// doubles err by a few parts in 1e16.
constexpr double rounding_allowance = 1e-11;

constexpr double labor_low = 0.01;
constexpr double labor_high = 0.95;

}  // namespace

bool make_tail_anchor(const Model& model, const LaborCondition& q, const double* grid, std::int32_t a,
                      TailAnchor& anchor) {
    const double k_next = grid[a - 1];
    const double n = solve_labor(model, k_next, q);
    const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, n, k_next);
    if (!(c > 0.0)) return false;
    const double payoff = period_payoff_labor(model, c, n);
    anchor.index = a;
    anchor.bound = payoff;
    anchor.slope = std::numeric_limits<double>::quiet_NaN();

    // d/dn of the log kernel theta log c + (1-theta) log(1-n) at the solved
    // labor; the kernel is concave in n with curvature at least 1-theta, so the
    // best labor in [0.01, 0.95] lies within `distance` of n in the direction
    // the derivative points, and the kernel there exceeds its value at n by at
    // most |derivative| distance.
    const double theta = model.calibration.theta;
    const double consumption_slope = q.f * real_power(n, model.derived.minus_alpha) / c;  // c'(n)/c
    const double derivative = theta * consumption_slope - model.derived.one_minus_theta / (1.0 - n);
    if (!std::isfinite(derivative) || !std::isfinite(payoff)) return true;
    const double room = derivative > 0.0 ? labor_high - n : n - labor_low;
    const double distance = std::fmin(std::fmax(room, 0.0), std::fabs(derivative) / model.derived.one_minus_theta);
    const double kernel_gain = std::fabs(derivative) * distance;

    // dP/d(log kernel): (1-beta) kernel^(1-tau), that is (1-tau) P, or 1-beta
    // for log utility.
    const double scale =
        model.derived.log_utility ? model.derived.one_minus_beta : model.derived.one_minus_tau * payoff;
    // The log of the slope -scale theta / c moves with n at the rate
    // (1-tau) derivative - c'(n)/c; twice that covers the way to the best labor.
    const double slope_error =
        distance * (std::fabs(model.derived.one_minus_tau) * std::fabs(derivative) + 2.0 * consumption_slope);
    if (!(scale > 0.0) || !(slope_error <= slope_error_limit) || !(kernel_gain <= 1e-9)) return true;
    anchor.bound = payoff + 2.0 * scale * kernel_gain;
    anchor.slope = -(scale * theta / c) * (1.0 - slope_allowance);
    return true;
}

bool tail_below(const TailAnchor& anchor, const double* grid, std::int32_t u, std::int32_t v, double e_u,
                double largest_slope, double span, double best) {
    const double from_anchor = grid[u - 1] - grid[anchor.index - 1];
    double bound = anchor.bound + anchor.slope * from_anchor + e_u;
    const double rise = anchor.slope + largest_slope;  // of the bound's linear part beyond u
    if (!(rise <= 0.0)) bound += rise * (grid[v - 1] - grid[u - 1]);
    const double slope_size =
        largest_slope == -std::numeric_limits<double>::infinity() ? 0.0 : std::fabs(largest_slope);
    const double size =
        std::fabs(anchor.bound) + std::fabs(e_u) + std::fabs(best) + (std::fabs(anchor.slope) + slope_size) * span;
    return bound + rounding_allowance * size <= best;
}

}  // namespace growth::vfi_labor
