#include "apps/vfi_labor/tail_bound.hpp"

#include <cmath>
#include <limits>

#include "common/real_power.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

namespace {

// Relative allowance on the tangent's slope for the distance between the
// solved labor and the best one, either way; an anchor whose labor may be
// farther bounds nothing.
constexpr double slope_allowance = 1e-6;
constexpr double slope_error_limit = 1e-7;
// Relative allowance of every test for rounding: a handful of operations on
// doubles err by a few parts in 1e16.
constexpr double rounding_allowance = 1e-11;

constexpr double labor_low = 0.01;
// The allowance on the slope of the payoff of labor 0.01.
constexpr double clipped_slope_allowance = 1e-9;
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
// derivative falls; Newton steps on it, kept inside the bracket its signs
// leave (halving it where a step would leave it), close in on the maximum.
double best_labor(const Model& model, const LaborCondition& q, double k_next) {
    double lo = labor_low;
    double hi = labor_high;
    if (!(kernel_slope(model, q, k_next, hi).derivative < 0.0)) return hi;
    if (kernel_slope(model, q, k_next, lo).derivative <= 0.0) return lo;
    const double theta = model.calibration.theta;
    double n = 0.5 * (lo + hi);
    for (int step = 0; step < 200; ++step) {
        const KernelSlope at = kernel_slope(model, q, k_next, n);
        if (at.derivative == 0.0) return n;
        if (at.derivative > 0.0)
            lo = n;
        else
            hi = n;
        if (!(hi - lo > 4.0 * std::numeric_limits<double>::epsilon() * hi)) return n;
        double next = 0.5 * (lo + hi);
        if (std::isfinite(at.derivative)) {
            // c'' / c = -alpha c'(n) / (n c).
            const double curvature =
                theta * (-model.calibration.alpha * at.consumption_slope / n - at.consumption_slope * at.consumption_slope) -
                model.derived.one_minus_theta / ((1.0 - n) * (1.0 - n));
            const double newton = n - at.derivative / curvature;
            if (newton > lo && newton < hi) next = newton;
        }
        if (next == n) return n;
        n = next;
    }
    return n;
}

// Whether the best labor is near enough to n for the bound (see make_tail_anchor).
struct NearBest {
    double kernel_gain;
    double slope_error;
};

NearBest near_best(const Model& model, const KernelSlope& at, double n) {
    const double room = at.derivative > 0.0 ? labor_high - n : n - labor_low;
    const double distance =
        std::fmin(std::fmax(room, 0.0), std::fabs(at.derivative) / model.derived.one_minus_theta);
    return {std::fabs(at.derivative) * distance,
            distance * (std::fabs(model.derived.one_minus_tau) * std::fabs(at.derivative) + 2.0 * at.consumption_slope)};
}

bool near_enough(const NearBest& near) {
    return near.slope_error <= slope_error_limit && near.kernel_gain <= 1e-9;
}

}  // namespace

bool make_tail_anchor(const Model& model, const LaborCondition& q, std::int32_t a,
                      TailAnchor& anchor) {
    const double k_next = model.grid.points[static_cast<std::size_t>(a - 1)];
    const double program_labor = solve_labor(model, k_next, q);
    const double c_program = consumption_from_scale(model, q.output_scale, q.undepreciated, program_labor, k_next);
    if (!(c_program > 0.0)) return false;
    anchor.index = a;
    anchor.bound = std::numeric_limits<double>::quiet_NaN();
    anchor.slope = std::numeric_limits<double>::quiet_NaN();
    anchor.steep = std::numeric_limits<double>::quiet_NaN();
    anchor.labor = program_labor;
    anchor.consumption = c_program;

    // The bound is that of the best labor, whatever labor the candidates get:
    // the program's labor where it is the best one (almost everywhere), else
    // the best one solved here. The best labor in [0.01, 0.95] lies within
    // `distance` of n in the direction the derivative points (the kernel's
    // curvature is at least 1-theta), and the kernel there exceeds its value
    // at n by at most |derivative| distance.
    double n = program_labor;
    KernelSlope at = kernel_slope(model, q, k_next, n);
    NearBest near = near_best(model, at, n);
    if (!std::isfinite(at.derivative) || !near_enough(near)) {
        n = best_labor(model, q, k_next);
        at = kernel_slope(model, q, k_next, n);
        near = near_best(model, at, n);
    }
    if (!std::isfinite(at.derivative)) return true;
    const double payoff = period_payoff_labor(model, at.consumption, n);
    const double kernel_gain = near.kernel_gain;

    // dP/d(log kernel): (1-beta) kernel^(1-tau), that is (1-tau) P, or 1-beta
    // for log utility.
    const double scale =
        model.derived.utility == UtilityForm::Log ? model.derived.one_minus_beta : model.derived.one_minus_tau * payoff;
    // The log of the slope -scale theta / c moves with n at the rate
    // (1-tau) derivative - c'(n)/c; near_best allows twice that for the way to
    // the best labor.
    if (!std::isfinite(payoff) || !(scale > 0.0) || !near_enough(near)) return true;
    anchor.bound = payoff + 2.0 * scale * kernel_gain;
    const double slope = -(scale * model.calibration.theta / at.consumption);
    anchor.slope = slope * (1.0 - slope_allowance);
    anchor.steep = slope * (1.0 + slope_allowance);
    return true;
}

bool make_clipped_anchor(const Model& model, const LaborCondition& q, std::int32_t a, TailAnchor& anchor) {
    const double k_next = model.grid.points[static_cast<std::size_t>(a - 1)];
    const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, clipped_labor, k_next);
    if (!(c > 0.0)) return false;
    anchor.index = a;
    anchor.labor = clipped_labor;
    anchor.consumption = c;
    anchor.bound = period_payoff_labor(model, c, clipped_labor);
    // dP0/dk' = -(1-beta) theta kernel^(1-tau) / c; -(1-beta) theta / c for
    // the log. Formed with std::pow, a few roundings off.
    const double theta = model.calibration.theta;
    double marginal = model.derived.one_minus_beta * theta / c;
    if (model.derived.utility != UtilityForm::Log) {
        const double kernel = std::pow(c, theta) * std::pow(1.0 - clipped_labor, model.derived.one_minus_theta);
        marginal *= std::pow(kernel, model.derived.one_minus_tau);
    }
    anchor.slope = -marginal * (1.0 - clipped_slope_allowance);
    anchor.steep = -marginal * (1.0 + clipped_slope_allowance);
    if (!std::isfinite(anchor.bound) || !std::isfinite(anchor.slope) || !std::isfinite(anchor.steep)) {
        anchor.slope = std::numeric_limits<double>::quiet_NaN();
        anchor.steep = anchor.slope;
    }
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
