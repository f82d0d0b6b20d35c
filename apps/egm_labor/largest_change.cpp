/*
 * Measures the largest absolute difference between two equally sized tables, either in one scan or
 * as pieces scanned separately and then merged with the first cell's difference.
 */
#include "apps/egm_labor/largest_change.hpp"

#include <cmath>

namespace growth::egm_labor {

double largest_change(const Table& a, const Table& b) {
    // Entry 0 is read unconditionally, so the tables must not be empty.
    double largest = std::fabs(a.data[0] - b.data[0]);
    for (std::size_t q = 1; q < a.data.size(); ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        if (d > largest) largest = d;
    }
    return largest;
}

double largest_change_part(const Table& a, const Table& b, std::size_t begin, std::size_t end) {
    double largest = -HUGE_VAL;
    for (std::size_t q = begin; q < end; ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        // A NaN d compares false and leaves largest alone; an empty range keeps -HUGE_VAL, which
        // can't win in combine_largest_change.
        largest = (d > largest) ? d : largest;
    }
    return largest;
}

double combine_largest_change(const Table& a, const Table& b, const std::vector<double>& parts) {
    return combine_largest_change(std::fabs(a.data[0] - b.data[0]), parts);
}

double combine_largest_change(double first_change, const std::vector<double>& parts) {
    double largest = first_change;
    for (const double part : parts)
        if (part > largest) largest = part;
    return largest;
}

}  // namespace growth::egm_labor
