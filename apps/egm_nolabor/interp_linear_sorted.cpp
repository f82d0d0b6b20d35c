#include "apps/egm_nolabor/interp_linear_sorted.hpp"

#include <cmath>

#include "common/interpolation.hpp"

namespace growth {

namespace {

// With increasing nodes the rounded distances |x(i) - t| never increase up to
// the last node below t and never decrease from the first node at or above t.
// The scan keeps the lowest index of the smallest distance: the first node of
// the run of equal distances that ends at node k-1 (the last below t), unless
// node k is strictly nearer. `k` is the first node at or above t.
std::int32_t nearest_node(const double* x, double t, std::int32_t k, std::int32_t n) {
    if (k == 0) return 0;
    const double d_left = std::fabs(x[k - 1] - t);
    if (k < n && std::fabs(x[k] - t) < d_left) return k;
    if (k == 1 || std::fabs(x[k - 2] - t) > d_left) return k - 1;
    // Equal distances (a query far outside the nodes): the start of the run.
    std::int32_t lo = 0, hi = k - 1;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (std::fabs(x[mid] - t) <= d_left)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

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
        const std::int32_t b = nearest_node(x, tq, k, n);
        std::int32_t j = (tq < x[b]) ? b - 1 : b;
        if (j < 0) j = 0;
        if (j > n - 2) j = n - 2;
        out[q] = interp_on_segment(x, y, tq, j);
    }
}

}  // namespace growth
