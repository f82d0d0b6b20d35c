// The largest change between two tables of a stage, as every stage of egm_labor
// measures it: the first cell's |a - b| is the starting maximum and only a
// strictly greater difference replaces it, so the result is not a number only
// when the first cell's difference is.
//
// Split into pieces: each piece's largest difference, with differences that
// are not a number passed over, replaces the running maximum only when it is
// strictly greater. That is the same double as the scan of all cells in order,
// whatever the pieces and their order: the scan's result is the first cell's
// difference when that is not a number, else the largest difference, and
// equal differences are the same double (|x| is never -0).
#pragma once

#include <cstddef>
#include <vector>

#include "common/table.hpp"

namespace growth::egm_labor {

double largest_change(const Table& a, const Table& b);

// Largest |a - b| over the entries [begin, end) in storage order, differences
// that are not a number passed over; -infinity when there is none.
double largest_change_part(const Table& a, const Table& b, std::size_t begin, std::size_t end);

// largest_change(a, b) from the parts of pieces that cover all entries.
double combine_largest_change(const Table& a, const Table& b, const std::vector<double>& parts);
// The same with the first cell's |a - b| taken beforehand.
double combine_largest_change(double first_change, const std::vector<double>& parts);

}  // namespace growth::egm_labor
