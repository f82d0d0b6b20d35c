#include "labor/labor_choice.hpp"

#include <cmath>

#include "common/calibration.hpp"

namespace growth {

namespace {

// The iteration stops on the single-precision bounds; the result is clipped to
// the double ones. The gap between them matters: an iterate in
// (0.949999988079071, 0.95] ends the loop and is returned unclipped, and one
// that converges in [0.009999999776482582, 0.01) is raised to 0.01.
constexpr double stop_low = double(0.01f);
constexpr double stop_high = double(0.95f);
constexpr double clip_low = 0.01;
constexpr double clip_high = 0.95;
// Every call starts here; reusing an earlier solution would change the result.
constexpr double labor_start = 0.3;

}  // namespace

LaborCondition labor_condition(double k, double z) {
    const double capital_power = std::pow(k, calibration.alpha);
    const double e = std::exp(z);
    return LaborCondition{
        .undepreciated = derived::one_minus_delta * k,
        .output_scale = e * capital_power,
        .h = e * derived::labor_c1 * capital_power,
        .f = e * derived::one_minus_alpha * capital_power,
        .m = e * derived::labor_c2 * capital_power,
    };
}

double solve_labor(double k_next, const LaborCondition& q) {
    double l = labor_start;
    double t;
    for (;;) {
        const double l_prev = l;
        const double a = k_next - std::pow(l, derived::one_minus_alpha) * q.output_scale - q.undepreciated;
        const double b = std::pow(l, derived::minus_alpha);
        const double d = q.h * b;
        const double residual = (1.0 - l) * d + a;
        const double marginal_product = q.f * b;
        const double g = std::pow(l, derived::minus_one_minus_alpha);
        const double slope = (1.0 - l) * q.m * g - marginal_product - d;
        t = l - residual / slope;
        if (t < stop_low || t > stop_high) break;
        if (std::fabs(t - l_prev) < calibration.newton_tolerance) break;
        // A not-a-number iterate (from non-finite or non-positive capital) fails
        // every test above and would never end the loop. It is returned as it
        // is: the callers' consumption test then finds the candidate infeasible.
        if (std::isnan(t)) return t;
        l = t;
    }
    if (t > clip_high) t = clip_high;
    if (t < clip_low) t = clip_low;
    return t;
}

double solve_labor(double k_next, double k, double z) { return solve_labor(k_next, labor_condition(k, z)); }

}  // namespace growth
