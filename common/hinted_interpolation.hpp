// Interpolation on finite, strictly increasing nodes for a sequence of queries
// that move little from one to the next (the targets of a column, the trial
// points of a search): the segment search starts where the previous query's
// ended. The segment is always the one the full scan chooses.
#pragma once

#include <cstdint>

namespace growth {

// First node at or above t (0..n) for x[0] <= t <= x[n-1], galloping from
// `hint` and left in it.
std::int32_t lower_bound_from(const double* x, std::int32_t n, double t, std::int32_t& hint);

// Lower node (0-based) of the segment of query t; the nodes must satisfy
// nodes_increasing. Queries outside the nodes, not-a-number queries and the
// rare ties decided by equal rounded distances go to segment_increasing.
std::int32_t segment_hinted(const double* x, double t, std::int32_t n, std::int32_t& hint);

double interp_linear_hinted(const double* x, const double* y, double t, std::int32_t n, std::int32_t& hint);

// interp_linear_many with one check of the nodes for all queries: the hinted
// search on increasing nodes, the full scan otherwise.
void interp_linear_many_hinted(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// The queries [first, last) of interp_linear_many_hinted, for nodes whose
// nodes_increasing is `increasing`: every query gets the value the whole call
// gives it, so that the queries of a column can be split among threads.
void interp_linear_rows_hinted(const double* x, const double* y, const double* t, std::int32_t n, bool increasing,
                               std::int32_t first, std::int32_t last, double* out);

}  // namespace growth
