// Piecewise-linear interpolation with the nearest-node segment rule: the node
// nearest to the query (lowest index on a tie, a not-a-number distance never
// wins) and the segment on the query's side of it, clamped to the end segments.
#pragma once

#include <cmath>
#include <cstdint>

namespace growth {

// The literal form: a full scan of all n nodes per query. Test oracle.
double interp_linear_scan(const double* x, const double* y, double t, std::int32_t n);
void interp_linear_many_scan(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// The fast form: the same segment as the scan in every case.
double interp_linear(const double* x, const double* y, double t, std::int32_t n);
void interp_linear_many(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// Whether the nodes are finite and strictly increasing: then the nearest node
// can be found by bisection instead of a scan.
bool nodes_increasing(const double* x, std::int32_t n);
// The same test for the nodes [first, last) alone.
bool nodes_increasing_rows(const double* x, std::int32_t first, std::int32_t last);
// nodes_increasing(x, n) for nodes whose pieces of rows_per_piece rows (the
// last one shorter) were tested by nodes_increasing_rows, piece q's result in
// piece_ok[q]: what is left are the steps from one piece to the next.
bool pieces_increasing(const double* x, std::int32_t n, std::int32_t rows_per_piece, const std::uint8_t* piece_ok);

// For callers that checked nodes_increasing once for many queries.
double interp_linear_increasing(const double* x, const double* y, double t, std::int32_t n);

// Lower node (0-based) of the segment the literal scan chooses for query t.
std::int32_t segment_scan(const double* x, double t, std::int32_t n);
// The same for finite, strictly increasing nodes, by bisection.
std::int32_t segment_increasing(const double* x, double t, std::int32_t n);

// For finite, strictly increasing nodes and a query t that is not NaN, with k the first node at or above t
// (n when there is none): the node the literal scan finds nearest.
std::int32_t nearest_node_increasing(const double* x, double t, std::int32_t k, std::int32_t n);
// Its answer where nodes k-2, k-1 and k decide it, or -1 where a run of equal
// distances reaches below node k-2 and only a search of [0, k-1] can (see
// nearest_node_increasing): a caller that knows only some nodes can tell.
inline std::int32_t nearest_node_near(const double* x, double t, std::int32_t k, std::int32_t n) {
    if (k == 0) return 0;
    const double d_left = std::fabs(x[k - 1] - t);
    if (k < n && std::fabs(x[k] - t) < d_left) return k;
    if (k == 1 || std::fabs(x[k - 2] - t) > d_left) return k - 1;
    return -1;
}
// The segment on the query's side of nearest node b, clamped to the end segments.
std::int32_t segment_beside_node(const double* x, double t, std::int32_t b, std::int32_t n);

// The value on segment [x(j), x(j+1)] (0-based j), in the fixed operation order.
inline double interp_on_segment(const double* x, const double* y, double t, std::int32_t j) {
    return y[j] + (t - x[j]) * ((y[j + 1] - y[j]) / (x[j + 1] - x[j]));
}

}  // namespace growth
