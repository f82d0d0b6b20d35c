// The largest change between two tables, the largest |a - b| over their
// entries: the distance every solver loop measures its convergence by. Where a
// difference is not a number the loops keep different rules, each named here,
// and none may be traded for another: which rule a loop uses decides whether
// such a difference ends it, and which not-a-number it prints and reports.
//
// - largest_change (both value iterations): the first difference that is not
//   a number, in storage order, is the result; else the largest difference
//   (0 for none). The scans of consecutive pieces, combined in piece order by
//   combine_largest_changes, give the same double as the scan of the whole.
// - largest_change_any_nan (egm_nolabor): the quiet not-a-number if any
//   difference is one, else the largest of `so_far` and the differences. Free
//   of branches, so that it vectorizes; it is the rule of the fused form of
//   egm_nolabor's expectation (expectation_over_shocks_rows_change), so that
//   that program's literal and fast forms agree to the bit.
// - largest_change_from_first_cell (egm_labor): the first cell's |a - b| is the
//   starting maximum and only a strictly greater difference replaces it, so
//   the result is not a number only when the first cell's difference is; a
//   later difference that is not a number is passed over.
//   Split into pieces: each piece's largest difference, with differences that
//   are not a number passed over (largest_change_part_passing_nan), replaces
//   the running maximum only when it is strictly greater. That is the same
//   double as the scan of all cells in order, whatever the pieces and their
//   order: the scan's result is the first cell's difference when that is not a
//   number, else the largest difference, and equal differences are the same
//   double (|x| is never -0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth {

// The entries [begin, end) in storage order.
double largest_change(const Table& a, const Table& b, std::size_t begin, std::size_t end);
// Every entry.
double largest_change(const Table& a, const Table& b);
// The whole tables' largest_change from the scans of consecutive pieces that
// cover them, taken in piece order.
double combine_largest_changes(const std::vector<double>& parts);

// Over a[0..n) and b[0..n).
double largest_change_any_nan(const double* a, const double* b, std::int32_t n, double so_far);
// Two consecutive pieces' largest_change_any_nan: not a number if either is.
double combine_largest_changes_any_nan(double before, double part);

double largest_change_from_first_cell(const Table& a, const Table& b);
// Largest |a - b| over the entries [begin, end) in storage order, differences
// that are not a number passed over; -infinity when there is none.
double largest_change_part_passing_nan(const Table& a, const Table& b, std::size_t begin, std::size_t end);
// largest_change_from_first_cell(a, b) from the parts of pieces that cover all entries.
double combine_largest_change_from_first_cell(const Table& a, const Table& b, const std::vector<double>& parts);
// The same with the first cell's |a - b| taken beforehand.
double combine_largest_change_from_first_cell(double first_change, const std::vector<double>& parts);

}  // namespace growth
