/*
 * Checks that the largest absolute difference between two tables can be assembled from separately
 * scanned pieces without changing a bit of the result. The tests build one-column tables, cut
 * their entries into runs, scan each run with largest_change_part, shuffle the partial results and
 * combine them. The outcome is held against largest_change over the whole table, first for
 * hand-made cases with known answers and then for random tables sprinkled with NaNs.
 */
#include "apps/egm_labor/largest_change.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace growth::egm_labor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Comparing representations reverses == in two places: a NaN matches a NaN of the same sign and
// payload, and 0.0 does not match -0.0.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A one-column table holding `entries`.
Table column_table(const std::vector<double>& entries) {
    Table t = make_table(static_cast<std::int32_t>(entries.size()), 1);
    t.data = entries;
    return t;
}

// The largest change from pieces of `size` entries, their parts handed to the
// combination in a shuffled order.
double from_pieces(const Table& a, const Table& b, std::size_t size, unsigned seed) {
    std::vector<double> parts;
    // `size` must be at least 1 or the loop never advances. std::min cuts the last piece short: 7
    // entries in pieces of 3 give [0,3), [3,6) and [6,7).
    for (std::size_t begin = 0; begin < a.data.size(); begin += size)
        parts.push_back(largest_change_part(a, b, begin, std::min(a.data.size(), begin + size)));
    std::shuffle(parts.begin(), parts.end(), std::mt19937(seed));
    // After the shuffle a part's position no longer tells whether it came from the first cell, so
    // the combination is given the tables as well as the parts.
    return combine_largest_change(a, b, parts);
}

// Whatever the pieces and their order, the combination finds the double of
// the scan in order: the first cell's difference when it is not a number,
// else the largest difference.
TEST(LargestChange, PiecesInAnyOrderGiveTheScansDouble) {
    struct Case {
        const char* name;
        std::vector<double> a, b;
        double expected;
    };
    // Expected values are compared by bits. That works for 0.7 - (-0.7) because doubling is exact
    // and gives the double nearest 1.4. The signed zeros in the last case must still produce a
    // positive zero.
    const std::vector<Case> cases = {
        {"largest in the middle", {1.0, 5.0, 2.0, 3.0, 0.5, 1.0, 2.5}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 5.0},
        {"largest at the end", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.7}, 1.4},
        {"not a number in the first cell",
         {nan, 5.0, 9.0, 2.0, 1.0, 3.0, 4.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         nan},
        {"not a number later is passed over",
         {1.0, nan, 2.0, nan, 0.5, 1.5, nan},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         2.0},
        {"not a number first in a later piece",
         {1.0, 0.0, 0.0, nan, 3.0, 0.0, 0.0},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         3.0},
        {"all differences not a number but the first",
         {0.25, nan, nan, nan, nan, nan, nan},
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         0.25},
        {"an infinite difference wins", {1.0, 2.0, inf, 3.0, -inf, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, inf},
        {"infinity minus infinity is not a number",
         {inf, 2.0, 1.0, 0.0, 0.0, 0.0, 0.0},
         {inf, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         nan},
        {"no change anywhere", {-0.0, 0.0, 1.0, -2.0, 3.0, 4.0, 5.0}, {0.0, -0.0, 1.0, -2.0, 3.0, 4.0, 5.0}, 0.0},
    };
    for (const Case& c : cases) {
        const Table a = column_table(c.a), b = column_table(c.b);
        const double scan = largest_change(a, b);
        // The sign and payload of an expected NaN are not fixed here, so the scan need only be
        // some NaN; the pieces below must then reproduce that very one.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(scan)) << c.name;
        else
            EXPECT_TRUE(same_bits(scan, c.expected)) << c.name << ": " << scan;
        for (std::size_t size = 1; size <= c.a.size(); ++size)
            for (unsigned seed = 0; seed < 4; ++seed)
                EXPECT_TRUE(same_bits(from_pieces(a, b, size, seed), scan)) << c.name << ", pieces of " << size;
    }
}

TEST(LargestChange, RandomTablesWithHoles) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> a(97), b(97);
        for (std::size_t q = 0; q < a.size(); ++q) {
            a[q] = u(rng);
            b[q] = u(rng);
            if (rng() % 13 == 0) a[q] = nan;
        }
        if (round % 5 == 0) a[0] = nan;
        const Table ta = column_table(a), tb = column_table(b);
        const double scan = largest_change(ta, tb);
        // Sizes 1 and 97 divide the 97 entries evenly; the others leave a short last piece, for
        // example 3 * 32 + 1 or 19 * 5 + 2.
        for (const std::size_t size : {1, 5, 16, 32, 96, 97})
            EXPECT_TRUE(same_bits(from_pieces(ta, tb, size, static_cast<unsigned>(round)), scan))
                << "round " << round << ", pieces of " << size;
    }
}

}  // namespace
}  // namespace growth::egm_labor
