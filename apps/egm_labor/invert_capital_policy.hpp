// The current capital from which the capital policy of one shock state leads to
// a given next-period capital: a section search on the interpolated policy.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth::egm_labor {

// The half-width of the search bracket: one unit of capital at the baseline,
// scaled elsewhere with the span of the grid (its steady-state capital times
// its coverage), so that the search covers the same share of the grid at every
// calibration: a unit of capital is many times a grid around a steady state of
// a few tenths (full depreciation) and a small part of one around hundreds.
// Exactly 1 at the baseline's steady state and coverage, on any grid.
double inversion_half_width(const Model& model);

// result: the lower interior point x1 of the final bracket of the search over
// [target - half_width, target + half_width] for the x at which the policy
// (points, policy) interpolates to target. The search ends when the bracket is
// narrower than 1e-6 (single precision), or when its width is not a finite
// number (a target or a policy that is not finite): such a bracket never
// narrows, and x1 as it stands then is the result. A bracket that rounding
// keeps from narrowing (a capital of billions) throws NotConverged.
void invert_capital_policy(double& result, double target, const double* points, const double* policy, std::int32_t nk,
                           double half_width = 1.0);

// The literal form, a full scan of the nodes per interpolation. Test oracle.
void invert_capital_policy_literal(double& result, double target, const double* points, const double* policy,
                                   std::int32_t nk, double half_width = 1.0);

// endo_capital(i, j) for every grid point i (outer loop) and shock state j
// (inner loop), each the result of invert_capital_policy with target points(i)
// on column j of g_k.
void invert_capital_policy_table(Table& endo_capital, const double* points, const Table& g_k, std::int32_t nk,
                                 double half_width = 1.0);

}  // namespace growth::egm_labor
