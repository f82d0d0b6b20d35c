// Piecewise-linear interpolation with the nearest-node segment rule: the node
// nearest to the query (lowest index on a tie, a not-a-number distance never
// wins) and the segment on the query's side of it, clamped to the end segments.
#pragma once

#include <cstdint>

namespace growth {

// The literal form: a full scan of all n nodes per query. Test oracle.
double interp_linear_scan(const double* x, const double* y, double t, std::int32_t n);
void interp_linear_many_scan(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// The fast form: the same segment as the scan in every case.
double interp_linear(const double* x, const double* y, double t, std::int32_t n);
void interp_linear_many(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// Segment index j (0-based lower node) the literal scan chooses for query t.
std::int32_t nearest_segment_scan(const double* x, double t, std::int32_t n);
std::int32_t nearest_segment(const double* x, double t, std::int32_t n);

}  // namespace growth
