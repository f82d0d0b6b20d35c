#include "apps/egm_labor/matrix_inverse.hpp"

#include <cmath>
#include <utility>

namespace growth::egm_labor {

namespace {

constexpr int order = 4;

struct LuFactors {
    Matrix4 lu{};                  // U on and above the diagonal, L below it (unit diagonal implied)
    std::array<int, order> row{};  // row[r]: the row of the input that became row r
};

// Each entry is reduced by the known products in increasing order of the inner
// index, one subtraction at a time.
LuFactors factorize(const Matrix4& a) {
    LuFactors f;
    f.lu = a;
    for (int r = 0; r < order; ++r) f.row[r] = r;

    for (int k = 0; k < order; ++k) {
        // Column k below the finished rows, reduced by the columns before it.
        for (int i = k; i < order; ++i) {
            double s = f.lu[i][k];
            for (int p = 0; p < k; ++p) s -= f.lu[i][p] * f.lu[p][k];
            f.lu[i][k] = s;
        }
        int pivot = k;
        double largest = std::fabs(f.lu[k][k]);
        for (int i = k + 1; i < order; ++i) {
            const double magnitude = std::fabs(f.lu[i][k]);
            if (magnitude > largest) {
                largest = magnitude;
                pivot = i;
            }
        }
        if (pivot != k) {
            std::swap(f.lu[pivot], f.lu[k]);
            std::swap(f.row[pivot], f.row[k]);
        }
        // Row k of U to the right of the diagonal.
        for (int c = k + 1; c < order; ++c) {
            double s = f.lu[k][c];
            for (int p = 0; p < k; ++p) s -= f.lu[k][p] * f.lu[p][c];
            f.lu[k][c] = s;
        }
        // Column k of L.
        for (int i = k + 1; i < order; ++i) f.lu[i][k] = f.lu[i][k] / f.lu[k][k];
    }
    return f;
}

}  // namespace

Matrix4 invert_matrix4(const Matrix4& a) {
    const LuFactors f = factorize(a);
    Matrix4 inverse{};
    for (int col = 0; col < order; ++col) {
        // Right-hand side: column `col` of the identity, rows permuted as the pivoting did.
        std::array<double, order> y{};
        for (int r = 0; r < order; ++r) {
            double s = (f.row[r] == col) ? 1.0 : 0.0;
            for (int p = 0; p < r; ++p) s -= f.lu[r][p] * y[p];
            y[r] = s;
        }
        std::array<double, order> x{};
        for (int r = order - 1; r >= 0; --r) {
            double s = y[r];
            for (int p = r + 1; p < order; ++p) s -= f.lu[r][p] * x[p];
            x[r] = s / f.lu[r][r];
        }
        for (int r = 0; r < order; ++r) inverse[r][col] = x[r];
    }
    return inverse;
}

}  // namespace growth::egm_labor
