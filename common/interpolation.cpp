#include "common/interpolation.hpp"

#include <algorithm>
#include <cmath>

namespace growth {

std::int32_t segment_beside_node(const double* x, double t, std::int32_t b, std::int32_t n) {
    std::int32_t j = (t < x[b]) ? b - 1 : b;  // an unordered comparison keeps b
    j = std::max(j, std::int32_t{0});
    j = std::min(j, n - 2);
    return j;
}

std::int32_t segment_scan(const double* x, double t, std::int32_t n) {
    std::int32_t b = 0;
    double best = std::fabs(x[0] - t);
    for (std::int32_t i = 1; i < n; ++i) {
        const double d = std::fabs(x[i] - t);
        if (d < best) {
            best = d;
            b = i;
        }
    }
    return segment_beside_node(x, t, b, n);
}

bool nodes_increasing(const double* x, std::int32_t n) {
    return nodes_increasing_rows(x, 0, n);
}

bool nodes_increasing_rows(const double* x, std::int32_t first, std::int32_t last) {
    bool ok = std::isfinite(x[first]);
    for (std::int32_t i = first + 1; i < last; ++i) ok &= std::isfinite(x[i]) & (x[i - 1] < x[i]);
    return ok;
}

bool pieces_increasing(const double* x, std::int32_t n, std::int32_t rows_per_piece, const std::uint8_t* piece_ok) {
    bool ok = true;
    for (std::int32_t first = 0, q = 0; first < n; first += rows_per_piece, ++q) {
        ok &= piece_ok[q] != 0;
        if (first > 0) ok &= x[first - 1] < x[first];
    }
    return ok;
}

// With increasing nodes the rounded distances |x(i) - t| never increase up to
// the first node at or above t and never decrease from there on (rounding is
// monotone). The scan's winner is the lowest index of the smallest distance, so
// it is the first node of the run of equal distances that ends at the last node
// below t, unless the first node at or above t is strictly nearer. Equal
// distances arise from rounding when t is far outside the nodes.
std::int32_t nearest_node_increasing(const double* x, double t, std::int32_t k, std::int32_t n) {
    const std::int32_t near = nearest_node_near(x, t, k, n);
    if (near >= 0) return near;
    // Equal distances: the smallest i in [0, k-1] with |x(i) - t| <= d_left.
    const double d_left = std::fabs(x[k - 1] - t);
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

std::int32_t segment_increasing(const double* x, double t, std::int32_t n) {
    if (std::isnan(t)) return segment_beside_node(x, t, 0, n);
    const auto k = static_cast<std::int32_t>(std::lower_bound(x, x + n, t) - x);
    return segment_beside_node(x, t, nearest_node_increasing(x, t, k, n), n);
}

double interp_linear_scan(const double* x, const double* y, double t, std::int32_t n) {
    return interp_on_segment(x, y, t, segment_scan(x, t, n));
}

void interp_linear_many_scan(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    for (std::int32_t q = 0; q < n; ++q) out[q] = interp_linear_scan(x, y, t[q], n);
}

double interp_linear_increasing(const double* x, const double* y, double t, std::int32_t n) {
    return interp_on_segment(x, y, t, segment_increasing(x, t, n));
}

double interp_linear(const double* x, const double* y, double t, std::int32_t n) {
    if (nodes_increasing(x, n)) return interp_linear_increasing(x, y, t, n);
    return interp_linear_scan(x, y, t, n);
}

void interp_linear_many(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    if (!nodes_increasing(x, n)) {
        interp_linear_many_scan(x, y, t, n, out);
        return;
    }
    for (std::int32_t q = 0; q < n; ++q) out[q] = interp_linear_increasing(x, y, t[q], n);
}

}  // namespace growth
