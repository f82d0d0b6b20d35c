// Many-point interpolation for queries in increasing order: one walk along the
// nodes instead of a search per query, with the segment of the literal scan.
#pragma once

#include <cstdint>

namespace growth::egm_nolabor {

// The results of interp_linear_many(x, y, t, n, out), bit for bit. The walk
// needs finite, strictly increasing nodes and non-decreasing queries that are
// not a number; for any other input it hands the call to interp_linear_many.
void interp_linear_many_sorted(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// The walk itself, for a caller that knows the conditions hold: n >= 2, the
// nodes finite and strictly increasing, the queries non-decreasing and not a
// number.
void interp_linear_many_walk(const double* x, const double* y, const double* t, std::int32_t n, double* out);

// Whether the queries are non-decreasing and none is not a number.
bool queries_ascending(const double* t, std::int32_t n);

// The queries [first, last) of interp_linear_many(x, y, t, n, out), bit for
// bit, so that the queries of a column can be split among threads: the walk
// from the first query's segment where `increasing` (nodes_increasing(x, n))
// and `ascending` (queries_ascending(t, n)) hold, the bisection of each query
// on increasing nodes, the scan otherwise.
void interp_linear_rows(const double* x, const double* y, const double* t, std::int32_t n, bool increasing,
                        bool ascending, std::int32_t first, std::int32_t last, double* out);

}  // namespace growth::egm_nolabor
