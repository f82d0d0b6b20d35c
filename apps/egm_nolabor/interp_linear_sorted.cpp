#include "apps/egm_nolabor/interp_linear_sorted.hpp"

#include <cmath>

#include "common/interpolation.hpp"

namespace growth::egm_nolabor {

bool queries_ascending(const double* t, std::int32_t n) {
    bool ok = !std::isnan(t[0]);
    for (std::int32_t q = 1; q < n; ++q) ok &= (t[q - 1] <= t[q]);
    return ok;
}

void interp_linear_many_sorted(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    if (n < 2 || !nodes_increasing(x, n) || !queries_ascending(t, n)) {
        interp_linear_many(x, y, t, n, out);
        return;
    }
    interp_linear_many_walk(x, y, t, n, out);
}

void interp_linear_many_walk(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    std::int32_t k = 0;
    for (std::int32_t q = 0; q < n; ++q) {
        const double tq = t[q];
        while (k < n && x[k] < tq) ++k;
        const std::int32_t b = nearest_node_increasing(x, tq, k, n);
        out[q] = interp_on_segment(x, y, tq, segment_beside_node(x, tq, b, n));
    }
}

}  // namespace growth::egm_nolabor
