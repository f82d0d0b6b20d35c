// Slope of a least-squares cubic in capital, fitted to one column of the
// continuation value: the endogenous-grid stage with labor differentiates the
// fit instead of taking finite differences.
#pragma once

#include <cstdint>

#include "apps/egm_labor/matrix_inverse.hpp"

namespace growth::egm_labor {

// Design matrix rows 1, k, k*k, k*(k*k); returns (X'X)^-1, X'X entry (a, b) the
// sum over the points in order of X(i, a) * X(i, b).
Matrix4 cubic_fit_inverse(const double* points, std::int32_t nk);

// slope[i] = (k_i*k_i)*(3*b4) + ((2*b3)*k_i + b2) with b = (X'X)^-1 X'w; the
// constant term b1 is not formed.
void cubic_fit_slope(const Matrix4& inverse, const double* points, const double* w, std::int32_t nk, double* slope);

}  // namespace growth::egm_labor
