#include "common/bracket_interpolation.hpp"


namespace growth {

void interpolate_value_columns(const double* nodes, const Table& value, std::int32_t lo, std::int32_t n, double x,
                               double* result) {
    // Only a query strictly above the middle node uses the upper segment.
    const std::int32_t lower = (n == 3 && x > nodes[1]) ? 1 : 0;
    const double x_lower = nodes[lower];
    const double width = nodes[lower + 1] - x_lower;
    const double offset = x - x_lower;
    for (std::int32_t s = 1; s <= value.nz; ++s) {
        const double v_lower = value(lo + lower, s);
        const double slope = (value(lo + lower + 1, s) - v_lower) / width;
        result[s - 1] = slope * offset + v_lower;
    }
}

}  // namespace growth
