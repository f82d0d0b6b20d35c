#include "labor/labor_choice.hpp"
#include "common/real_power.hpp"

#include <cmath>

#include "common/model.hpp"
#include "common/newton_limit.hpp"

namespace growth {

namespace {

// The iteration stops on the single-precision bounds (labor_stop_low,
// labor_stop_high, which the start lies within); the result is clipped to the
// double ones (clip_labor). An iterate in (0.949999988079071, 0.95] ends the
// loop and is returned unclipped.

// The three powers of l one Newton step needs.
struct LaborPowers {
    double output;    // l^(1-alpha)
    double marginal;  // l^(-alpha)
    double slope;     // l^(-1-alpha)
};

LaborPowers labor_powers(const Model& model, double l) {
    return LaborPowers{real_power(l, model.derived.one_minus_alpha), real_power(l, model.derived.minus_alpha),
                       real_power(l, model.derived.minus_one_minus_alpha)};
}

// Every call starts at the model's start (common/model.hpp, LaborStart), whose
// powers are the same in every call; reusing an earlier solution instead would
// make the result depend on the order of the calls.
LaborPowers start_powers(const Model& model) {
    return LaborPowers{model.labor_start.output, model.labor_start.marginal, model.labor_start.slope};
}

}  // namespace

double clip_labor(double t) {
    if (t > 0.95) t = 0.95;
    if (t < 0.01) t = 0.01;
    return t;
}

LaborCondition labor_condition(const Model& model, double k, double z) {
    const double capital_power = real_power(k, model.calibration.alpha);
    const double e = std::exp(z);
    return LaborCondition{
        .undepreciated = model.derived.one_minus_delta * k,
        .output_scale = e * capital_power,
        .h = e * model.derived.labor_c1 * capital_power,
        .f = e * model.derived.one_minus_alpha * capital_power,
        .m = e * model.derived.labor_c2 * capital_power,
    };
}

double solve_labor(const Model& model, double k_next, const LaborCondition& q) {
    double l = model.labor_start.labor;
    LaborPowers w = start_powers(model);
    const double newton_tolerance = model.calibration.newton_tolerance;
    double t;
    for (std::int32_t step = 1;; ++step) {
        const double l_prev = l;
        const double a = k_next - w.output * q.output_scale - q.undepreciated;
        const double d = q.h * w.marginal;
        const double residual = (1.0 - l) * d + a;
        const double marginal_product = q.f * w.marginal;
        const double slope = (1.0 - l) * q.m * w.slope - marginal_product - d;
        t = l - residual / slope;
        if (t < labor_stop_low || t > labor_stop_high) break;
        if (std::fabs(t - l_prev) < newton_tolerance) break;
        // A not-a-number iterate (from non-finite or non-positive capital) fails
        // every test above and would never end the loop. It is returned as it
        // is: the callers' consumption test then finds the candidate infeasible.
        if (std::isnan(t)) return t;
        if (step == newton_step_limit) newton_not_converged("labor choice", std::fabs(t - l_prev), newton_tolerance);
        l = t;
        w = labor_powers(model, l);
    }
    return clip_labor(t);
}

double first_labor_iterate(const Model& model, double k_next, const LaborCondition& q) {
    const double l = model.labor_start.labor;
    const LaborPowers w = start_powers(model);
    const double a = k_next - w.output * q.output_scale - q.undepreciated;
    const double d = q.h * w.marginal;
    const double residual = (1.0 - l) * d + a;
    const double marginal_product = q.f * w.marginal;
    const double slope = (1.0 - l) * q.m * w.slope - marginal_product - d;
    return l - residual / slope;
}

void solve_labor_many(const Model& model, const double* k_next, const LaborCondition* const* condition, int count,
                      double* labor) {
    double l[labor_lanes];
    LaborPowers w[labor_lanes];
    bool active[labor_lanes];
    for (int r = 0; r < count; ++r) {
        l[r] = model.labor_start.labor;
        w[r] = start_powers(model);
        active[r] = true;
    }
    const double newton_tolerance = model.calibration.newton_tolerance;
    int remaining = count;
    for (std::int32_t step = 1; remaining > 0; ++step) {
        for (int r = 0; r < count; ++r) {
            if (!active[r]) continue;
            const LaborCondition& q = *condition[r];
            const double a = k_next[r] - w[r].output * q.output_scale - q.undepreciated;
            const double d = q.h * w[r].marginal;
            const double residual = (1.0 - l[r]) * d + a;
            const double marginal_product = q.f * w[r].marginal;
            const double slope = (1.0 - l[r]) * q.m * w[r].slope - marginal_product - d;
            const double t = l[r] - residual / slope;
            if (t < labor_stop_low || t > labor_stop_high || std::fabs(t - l[r]) < newton_tolerance) {
                labor[r] = clip_labor(t);
            } else if (std::isnan(t)) {
                labor[r] = t;  // as in solve_labor
            } else {
                if (step == newton_step_limit)
                    newton_not_converged("labor choice", std::fabs(t - l[r]), newton_tolerance);
                l[r] = t;
                continue;
            }
            active[r] = false;
            --remaining;
        }
        for (int r = 0; r < count; ++r)
            if (active[r]) w[r] = labor_powers(model, l[r]);
    }
}

double solve_labor(const Model& model, double k_next, double k, double z) {
    return solve_labor(model, k_next, labor_condition(model, k, z));
}

}  // namespace growth
