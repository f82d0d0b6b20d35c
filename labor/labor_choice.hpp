// Labor from the intratemporal first-order condition, by Newton's method.
#pragma once

#include "common/model.hpp"

namespace growth {

// Labor for next-period capital k_next, current capital k and log productivity z.
// A solve that has not ended within newton_step_limit steps throws
// NotConverged (common/newton_limit.hpp).
double solve_labor(const Model& model, double k_next, double k, double z);

// What the labor condition needs of (k, z), formed once for many k_next. The
// products are formed exactly as solve_labor forms them, so both give the same
// labor bit for bit.
struct LaborCondition {
    double undepreciated;  // (1-delta) k
    double output_scale;   // exp(z) k^alpha: output is output_scale l^(1-alpha)
    double h;              // exp(z) C1 k^alpha
    double f;              // exp(z) (1-alpha) k^alpha: marginal product is f l^(-alpha)
    double m;              // exp(z) C2 k^alpha
};

LaborCondition labor_condition(const Model& model, double k, double z);

// The final clip of the Newton result to [0.01, 0.95] (double bounds; the
// iteration itself stops on the single-precision ones, so an iterate converged
// in [0.009999999776482582, 0.01) is raised to 0.01 here).
double clip_labor(double t);
double solve_labor(const Model& model, double k_next, const LaborCondition& condition);

// The first Newton iterate of solve_labor for k_next, as it forms it. The
// labor condition's residual is decreasing and convex in labor, so this
// iterate lies at or below the root, every later one lies between it and the
// root, and (every operation being monotone) it does not fall as k_next rises.
double first_labor_iterate(const Model& model, double k_next, const LaborCondition& condition);

// Up to labor_lanes independent problems at once: labor[r] is exactly
// solve_labor(k_next[r], *condition[r]). The problems' Newton steps are taken
// side by side, so that their powers overlap in the processor instead of
// waiting on one another.
inline constexpr int labor_lanes = 8;
void solve_labor_many(const Model& model, const double* k_next, const LaborCondition* const* condition, int count,
                      double* labor);

}  // namespace growth
