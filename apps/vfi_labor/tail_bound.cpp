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

// The derivative of the log kernel theta log c + (1-theta) log(1-n) in labor
// at n for next-period capital k_next, and c'(n)/c; +infinity where c(n) is not
// positive (more labor is needed there).
struct KernelSlope {
    double derivative;
    double consumption_slope;
    double consumption;
};

KernelSlope kernel_slope(const Model& model, const LaborCondition& q, double k_next, double n) {
    const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, n, k_next);
    if (!(c > 0.0)) return {std::numeric_limits<double>::infinity(), 0.0, c};
    const double consumption_slope = q.f * real_power(n, model.derived.minus_alpha) / c;
    return {model.calibration.theta * consumption_slope - model.derived.one_minus_theta / (1.0 - n),
            consumption_slope, c};
}

// The labor in [0.01, 0.95] that maximises the period payoff of k_next, to
// the precision doubles allow: the log kernel is concave in labor, so its
// derivative falls and bisection on its sign closes in on the maximum. The
// program's own labor (a Newton iteration that stops where it leaves
// [0.01, 0.95]) starts it: it is the maximum almost everywhere.
double best_labor(const Model& model, const LaborCondition& q, double k_next, double start) {
    double lo = labor_low;
    double hi = labor_high;
    if (!(kernel_slope(model, q, k_next, hi).derivative < 0.0)) return hi;
    if (kernel_slope(model, q, k_next, lo).derivative <= 0.0) return lo;
    double n = std::fmin(std::fmax(start, lo), hi);
    for (int step = 0; step < 200 && hi - lo > 4.0 * std::numeric_limits<double>::epsilon(); ++step) {
        const double d = kernel_slope(model, q, k_next, n).derivative;
        if (d == 0.0) return n;
        if (d > 0.0)
            lo = n;
        else
            hi = n;
        // Close in from the start first (a converged start ends this at once),
        // then halve.
        const double near = d > 0.0 ? n + 1e-12 : n - 1e-12;
        n = step == 0 && near > lo && near < hi ? near : 0.5 * (lo + hi);
    }
    return n;
}

}  // namespace

bool make_tail_anchor(const Model& model, const LaborCondition& q, const double* grid, std::int32_t a,
                      TailAnchor& anchor) {
    const double k_next = grid[a - 1];
    const double program_labor = solve_labor(model, k_next, q);
    const double c_program = consumption_from_scale(model, q.output_scale, q.undepreciated, program_labor, k_next);
    if (!(c_program > 0.0)) return false;
    anchor.index = a;
    anchor.bound = std::numeric_limits<double>::quiet_NaN();
    anchor.slope = std::numeric_limits<double>::quiet_NaN();

    // The bound is that of the best labor, whatever labor the candidates get.
    // The best labor in [0.01, 0.95] lies within `distance` of n in the
    // direction the derivative points (the kernel's curvature is at least
    // 1-theta), and the kernel there exceeds its value at n by at most
    // |derivative| distance.
    const double n = best_labor(model, q, k_next, program_labor);
    const KernelSlope at = kernel_slope(model, q, k_next, n);
    if (!std::isfinite(at.derivative)) return true;
    const double payoff = period_payoff_labor(model, at.consumption, n);
    const double room = at.derivative > 0.0 ? labor_high - n : n - labor_low;
    const double distance =
        std::fmin(std::fmax(room, 0.0), std::fabs(at.derivative) / model.derived.one_minus_theta);
    const double kernel_gain = std::fabs(at.derivative) * distance;

    // dP/d(log kernel): (1-beta) kernel^(1-tau), that is (1-tau) P, or 1-beta
    // for log utility.
    const double scale =
        model.derived.log_utility ? model.derived.one_minus_beta : model.derived.one_minus_tau * payoff;
    // The log of the slope -scale theta / c moves with n at the rate
    // (1-tau) derivative - c'(n)/c; twice that covers the way to the best labor.
    const double slope_error =
        distance * (std::fabs(model.derived.one_minus_tau) * std::fabs(at.derivative) + 2.0 * at.consumption_slope);
    if (!std::isfinite(payoff) || !(scale > 0.0) || !(slope_error <= slope_error_limit) ||
        !(kernel_gain <= 1e-9))
        return true;
    anchor.bound = payoff + 2.0 * scale * kernel_gain;
    anchor.slope = -(scale * model.calibration.theta / at.consumption) * (1.0 - slope_allowance);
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
