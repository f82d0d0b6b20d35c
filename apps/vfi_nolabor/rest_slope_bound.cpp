#include "apps/vfi_nolabor/rest_slope_bound.hpp"

namespace growth::vfi_nolabor {

void fill_rest_slopes(double* rest, const double* expectation, const double* grid, std::int32_t nk) {
    if (nk < 1) return;
    // The segments' bounds first (a loop that vectorizes), then their
    // running maximum from the end.
    for (std::int32_t l = 0; l + 1 < nk; ++l)
        rest[l] = segment_slope_bound(expectation[l], expectation[l + 1], grid[l], grid[l + 1]);
    double largest = -HUGE_VAL;
    rest[nk - 1] = largest;
    for (std::int32_t l = nk - 2; l >= 0; --l) {
        largest = rest[l] > largest ? rest[l] : largest;
        rest[l] = largest;
    }
}

}  // namespace growth::vfi_nolabor
