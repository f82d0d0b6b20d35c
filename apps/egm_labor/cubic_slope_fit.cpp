/*
 * Computes the slope of a least-squares cubic in two steps: the inverse depends on the points
 * alone, so one inverse serves every column fitted on the same grid, and the slope step needs only
 * that column's values.
 */
#include "apps/egm_labor/cubic_slope_fit.hpp"

#include <array>

namespace growth::egm_labor {

namespace {

std::array<double, 4> design_row(double k) { return {1.0, k, k * k, k * (k * k)}; }

}  // namespace

Matrix4 cubic_fit_inverse(const double* points, std::int32_t nk) {
    Matrix4 cross{};
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            double sum = 0.0;
            for (std::int32_t i = 0; i < nk; ++i) {
                const std::array<double, 4> x = design_row(points[i]);
                sum = sum + x[a] * x[b];
            }
            cross[a][b] = sum;
        }
    }
    return invert_matrix4(cross);
}

void cubic_fit_slope(const Matrix4& inverse, const double* points, const double* w, std::int32_t nk, double* slope) {
    std::array<double, 4> t{};
    for (std::int32_t i = 0; i < nk; ++i) {
        const std::array<double, 4> x = design_row(points[i]);
        for (int a = 0; a < 4; ++a) t[a] = t[a] + x[a] * w[i];
    }
    std::array<double, 4> b{};
    // Row 0 is skipped because the constant drops out of the derivative; b[0] stays 0 and is not
    // read.
    for (int r = 1; r < 4; ++r) {
        double sum = 0.0;
        for (int a = 0; a < 4; ++a) sum = sum + inverse[r][a] * t[a];
        b[r] = sum;
    }
    const double cubic = 3.0 * b[3];
    const double quadratic = 2.0 * b[2];
    for (std::int32_t i = 0; i < nk; ++i) {
        const double k = points[i];
        // With b[1] = 1, b[2] = 2, b[3] = 3 and k = 2, this gives 4 * 9 + (4 * 2 + 1) = 45.
        slope[i] = (k * k) * cubic + (quadratic * k + b[1]);
    }
}

}  // namespace growth::egm_labor
