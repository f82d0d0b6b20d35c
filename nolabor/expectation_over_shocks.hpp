// The expectation over next period's shock of a table on the capital grid.
#pragma once

#include "common/table.hpp"

namespace growth {

// out(i, j) = scale * s, with s = 0 + P(j, 1)*x(i, 1) + ... + P(j, nz)*x(i, nz)
// added in that order, for every grid row i and shock state j: the value each
// solver computes point by point, computed for many rows at once. out must not
// be x.
void expectation_over_shocks(const Table& x, const Matrix& transition, double scale, Table& out);

}  // namespace growth
