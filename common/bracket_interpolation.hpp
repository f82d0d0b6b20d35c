// Straight-line interpolation of all shock columns of the value table inside a
// bracket of two or three neighbouring grid points.
#pragma once

#include <cstdint>

#include "common/table.hpp"

namespace growth {

// nodes: grid points lo..lo+n-1 (n = 2 or 3); rows lo..lo+n-1 of `value`
// (1-based lo). result: nz doubles.
void interpolate_value_columns(const double* nodes, const Table& value, std::int32_t lo, std::int32_t n, double x,
                               double* result);

}  // namespace growth
