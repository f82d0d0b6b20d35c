// Inverse of the small dense matrix X'X of the cubic slope fit.
#pragma once

#include <array>

namespace growth::egm_labor {

// Row-major 4 x 4: m[r][c].
using Matrix4 = std::array<std::array<double, 4>, 4>;

// LU factorization with partial pivoting (Doolittle: unit lower triangle; the
// pivot is the first row of largest magnitude in its column), then forward and
// back substitution for each column of the identity. X'X of the capital grid is
// badly conditioned, so this fixed sequence of operations decides the last bits
// of the fitted slopes. A singular matrix gives infinities or not-a-number
// entries; nothing is reported.
Matrix4 invert_matrix4(const Matrix4& a);

}  // namespace growth::egm_labor
