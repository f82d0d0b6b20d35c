#include "common/hinted_interpolation.hpp"

#include <algorithm>
#include <cmath>

#include "common/interpolation.hpp"

namespace growth {

std::int32_t lower_bound_from(const double* x, std::int32_t n, double t, std::int32_t& hint) {
    std::int32_t k = std::clamp(hint, std::int32_t{0}, n - 1);
    // Most queries land at the hint or the node after it.
    if (x[k] >= t) {
        if (k == 0 || x[k - 1] < t) return hint = k;
    } else if (k + 1 < n && x[k + 1] >= t) {
        return hint = k + 1;
    }
    std::int32_t lo;
    std::int32_t hi;
    if (x[k] < t) {
        // The answer lies above k: gallop up to a node at or above t.
        std::int32_t step = 1;
        lo = k + 1;
        hi = k + 1;
        while (hi < n && x[hi] < t) {
            lo = hi + 1;
            hi = std::min(n, hi + step);
            step *= 2;
        }
    } else {
        // x[k] >= t: the answer is k or below.
        std::int32_t step = 1;
        hi = k;
        lo = k;
        while (lo > 0 && x[lo - 1] >= t) {
            hi = lo - 1;
            lo = std::max(std::int32_t{0}, lo - step);
            step *= 2;
        }
    }
    const std::int32_t result = static_cast<std::int32_t>(std::lower_bound(x + lo, x + hi, t) - x);
    hint = result;
    return result;
}

std::int32_t segment_hinted(const double* x, double t, std::int32_t n, std::int32_t& hint) {
    if (!(t >= x[0] && t <= x[n - 1])) return segment_increasing(x, t, n);
    const std::int32_t k = lower_bound_from(x, n, t, hint);
    return segment_beside_node(x, t, nearest_node_increasing(x, t, k, n), n);
}

double interp_linear_hinted(const double* x, const double* y, double t, std::int32_t n, std::int32_t& hint) {
    return interp_on_segment(x, y, t, segment_hinted(x, t, n, hint));
}

void interp_linear_rows_hinted(const double* x, const double* y, const double* t, std::int32_t n, bool increasing,
                               std::int32_t first, std::int32_t last, double* out) {
    if (!increasing) {
        for (std::int32_t q = first; q < last; ++q) out[q] = interp_linear_scan(x, y, t[q], n);
        return;
    }
    // Only a first guess: the search finds the segment from anywhere.
    std::int32_t hint = first;
    for (std::int32_t q = first; q < last; ++q) out[q] = interp_linear_hinted(x, y, t[q], n, hint);
}

void interp_linear_many_hinted(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    interp_linear_rows_hinted(x, y, t, n, nodes_increasing(x, n), 0, n, out);
}

}  // namespace growth
