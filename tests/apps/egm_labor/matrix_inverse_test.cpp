/*
 * Checks the 4 by 4 inverse, first against a known answer and then by multiplying back to the
 * identity, and goes on to the cubic fit that rests on it. The tolerance follows the difficulty:
 * exact equality for powers of two, a fixed bound for entries of moderate size, and a bound scaled
 * by the terms for the capital grid's cross products. The last test fits a true cubic and compares
 * the slope with its analytic derivative.
 */
#include "apps/egm_labor/matrix_inverse.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "apps/egm_labor/cubic_slope_fit.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"

namespace growth::egm_labor {
namespace {

// Row-by-column product with a on the left; the order matters to the grid test, which tries both.
// The sums accumulate in place, so p has to start at zero.
Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 p{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) p[r][c] += a[r][k] * b[k][c];
    return p;
}

TEST(MatrixInverse, KnownMatrixNeedingRowExchanges) {
    // A zero leading entry forces a pivot; the inverse is exact in binary.
    const Matrix4 a{{{0.0, 2.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 4.0}, {0.0, 0.0, 0.5, 0.0}}};
    // Each nonzero entry moves to the mirrored position as its reciprocal: the 2 at (0,1) becomes
    // 0.5 at (1,0), and the 4 at (2,3) becomes 0.25 at (3,2).
    const Matrix4 expected{{{0.0, 1.0, 0.0, 0.0}, {0.5, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 2.0}, {0.0, 0.0, 0.25, 0.0}}};
    EXPECT_EQ(invert_matrix4(a), expected);
}

TEST(MatrixInverse, GeneralMatrixTimesItsInverseIsTheIdentity) {
    const Matrix4 a{{{2.0, -1.0, 0.5, 3.0}, {4.0, 1.0, -2.0, 0.0}, {-1.0, 3.0, 1.0, 2.0}, {0.5, 0.25, 6.0, -1.0}}};
    const Matrix4 p = product(a, invert_matrix4(a));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[r][c], r == c ? 1.0 : 0.0, 1e-14) << r << "," << c;
}

TEST(MatrixInverse, CrossProductOfTheCapitalGridDesignMatrix) {
    for (const std::int32_t nk : {150, 1000}) {
        const Model model = fixtures::model_on(nk);
        Matrix4 cross{};
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (std::int32_t i = 0; i < nk; ++i) {
                    const double k = model.grid.points[i];
                    // The regressors 1, k, k squared and k cubed make cross[a][b] the sum of k to
                    // the power a + b. It runs from nk itself at (0,0) to a sum of sixth powers at
                    // (3,3), hence the bad conditioning.
                    const double x[4] = {1.0, k, k * k, k * (k * k)};
                    cross[a][b] += x[a] * x[b];
                }
        const Matrix4 inv = cubic_fit_inverse(model.grid.points.data(), nk);
        // Badly conditioned (entries from 1e3 to 2e11): each entry of the
        // products is the identity to the rounding of its own terms.
        for (const bool inverse_first : {false, true}) {
            // Both orders are checked because a computed inverse of a badly conditioned matrix can
            // be accurate on one side and poor on the other.
            const Matrix4& left = inverse_first ? inv : cross;
            const Matrix4& right = inverse_first ? cross : inv;
            const Matrix4 p = product(left, right);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    // Adds the terms without their signs, so cancellation does not hide their
                    // size: terms of 1e5 and -1e5 sum to 0 but give a scale of 2e5 and a tolerance
                    // of 2e-8.
                    double scale = 0.0;
                    for (int k = 0; k < 4; ++k) scale += std::fabs(left[r][k] * right[k][c]);
                    EXPECT_NEAR(p[r][c], r == c ? 1.0 : 0.0, 1e-13 * scale) << nk << ": " << r << "," << c;
                }
        }
    }
}

TEST(CubicSlopeFit, ExactCubicGivesItsDerivative) {
    const Model model = fixtures::model_on(1000);
    const Matrix4 inv = cubic_fit_inverse(model.grid.points.data(), model.nk());
    std::vector<double> w(model.nk());
    std::vector<double> slope(model.nk());
    for (std::int32_t i = 0; i < model.nk(); ++i) {
        const double k = model.grid.points[i];
        // The values lie exactly on a cubic, so a least-squares fit has no residual beyond
        // rounding and its slope must be the true derivative.
        w[i] = -100.0 + 0.3 * k - 0.004 * k * k + 0.00002 * k * k * k;
    }
    cubic_fit_slope(inv, model.grid.points.data(), w.data(), model.nk(), slope.data());
    // Steps of 111 from 0 end at 999, so both ends of the 1000-point grid are among the points
    // checked.
    for (std::int32_t i = 0; i < model.nk(); i += 111) {
        const double k = model.grid.points[i];
        EXPECT_NEAR(slope[i], 0.3 - 0.008 * k + 0.00006 * k * k, 1e-6) << i;
    }
}

}  // namespace
}  // namespace growth::egm_labor
