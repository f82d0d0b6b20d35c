/*
 * Interpolates a column of queries by moving one node index forward through increasing nodes,
 * which saves a search per query. Inputs that break the ordering go to the general routines
 * instead, and interp_linear_rows can enter the walk at any row, so a column may be split.
 */
#include "apps/egm_nolabor/interp_linear_sorted.hpp"

#include <algorithm>
#include <cmath>

#include "common/interpolation.hpp"

namespace growth::egm_nolabor {

bool queries_ascending(const double* t, std::int32_t n) {
    // Tested on its own because a single query meets no comparison below; a later one that is not
    // a number fails its comparison.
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

namespace {

// The walk over the queries [first, last), from node k: the first node at or
// above t[first], or any node below it.
void walk_rows(const double* x, const double* y, const double* t, std::int32_t n, std::int32_t k, std::int32_t first,
               std::int32_t last, double* out) {
    for (std::int32_t q = first; q < last; ++q) {
        // k only moves forward, which is why the queries must not decrease. For nodes 1, 2, 4 and
        // queries 1.5, 3, 5 it stands at 1, 2 and then 3, one past the end.
        const double tq = t[q];
        while (k < n && x[k] < tq) ++k;
        const std::int32_t b = nearest_node_increasing(x, tq, k, n);
        out[q] = interp_on_segment(x, y, tq, segment_beside_node(x, tq, b, n));
    }
}

}  // namespace

void interp_linear_many_walk(const double* x, const double* y, const double* t, std::int32_t n, double* out) {
    walk_rows(x, y, t, n, 0, 0, n, out);
}

void interp_linear_rows(const double* x, const double* y, const double* t, std::int32_t n, bool increasing,
                        bool ascending, std::int32_t first, std::int32_t last, double* out) {
    // An empty range may begin at n, where t[first] must not be read.
    if (first >= last) return;
    if (increasing && ascending) {
        // Where the walk from the first query would stand at query `first`.
        const auto k = static_cast<std::int32_t>(std::lower_bound(x, x + n, t[first]) - x);
        walk_rows(x, y, t, n, k, first, last, out);
    } else if (increasing) {
        for (std::int32_t q = first; q < last; ++q) out[q] = interp_linear_increasing(x, y, t[q], n);
    } else {
        for (std::int32_t q = first; q < last; ++q) out[q] = interp_linear_scan(x, y, t[q], n);
    }
}

}  // namespace growth::egm_nolabor
