/*
 * Scans two tables for their largest absolute difference under three rules for differences that
 * are not a number. Each rule pairs a scan with a function that joins results of separate pieces.
 * The rules differ through one fact: a comparison with not-a-number is false, so it must be tested
 * for or is passed over.
 */
#include "common/largest_change.hpp"

#include <cmath>
#include <limits>

namespace growth {

double largest_change(const Table& a, const Table& b, std::size_t begin, std::size_t end) {
    double largest = 0.0;
    for (std::size_t q = begin; q < end; ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        if (std::isnan(d)) return d;
        if (d > largest) largest = d;
    }
    return largest;
}

// The bounds come from a alone, so b needs at least as many entries.
double largest_change(const Table& a, const Table& b) {
    return largest_change(a, b, 0, a.data.size());
}

double combine_largest_changes(const std::vector<double>& parts) {
    double largest = 0.0;
    for (const double d : parts) {
        if (std::isnan(d)) return d;
        if (d > largest) largest = d;
    }
    return largest;
}

double largest_change_any_nan(const double* a, const double* b, std::int32_t n, double so_far) {
    double largest = so_far;
    // A not-a-number so_far would also survive in largest, but the flag decides the result.
    bool not_a_number = std::isnan(so_far);
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(a[i] - b[i]);
        largest = (d > largest) ? d : largest;
        not_a_number |= (d != d);
    }
    return not_a_number ? std::numeric_limits<double>::quiet_NaN() : largest;
}

double combine_largest_changes_any_nan(double before, double part) {
    if (std::isnan(before) || std::isnan(part)) return std::numeric_limits<double>::quiet_NaN();
    return (part > before) ? part : before;
}

double largest_change_from_first_cell(const Table& a, const Table& b) {
    // Entry 0 is read unconditionally, so the tables must not be empty.
    double largest = std::fabs(a.data[0] - b.data[0]);
    for (std::size_t q = 1; q < a.data.size(); ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        if (d > largest) largest = d;
    }
    return largest;
}

double largest_change_part_passing_nan(const Table& a, const Table& b, std::size_t begin, std::size_t end) {
    // Below every |a - b|, so even a difference of 0 replaces it.
    double largest = -HUGE_VAL;
    for (std::size_t q = begin; q < end; ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        largest = (d > largest) ? d : largest;
    }
    return largest;
}

double combine_largest_change_from_first_cell(const Table& a, const Table& b, const std::vector<double>& parts) {
    return combine_largest_change_from_first_cell(std::fabs(a.data[0] - b.data[0]), parts);
}

// With first_change 0.2, parts {-infinity, 0.5} give 0.5; a not-a-number first_change stays, since
// no part compares greater.
double combine_largest_change_from_first_cell(double first_change, const std::vector<double>& parts) {
    double largest = first_change;
    for (const double part : parts)
        if (part > largest) largest = part;
    return largest;
}

}  // namespace growth
