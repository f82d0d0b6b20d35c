// Many-point interpolation for queries in increasing order: one walk along the
// nodes instead of a search per query, with the segment of the literal scan.
#pragma once

#include <cstdint>

namespace growth {

// The results of interp_linear_many(x, y, t, n, out), bit for bit. The walk
// needs finite, strictly increasing nodes and non-decreasing queries that are
// not a number; for any other input it hands the call to interp_linear_many.
void interp_linear_many_sorted(const double* x, const double* y, const double* t, std::int32_t n, double* out);

}  // namespace growth
