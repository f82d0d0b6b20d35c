/*
 * Checks three rules for reducing the entrywise differences of two tables to one number, which
 * part ways over a difference that is not a number. The worked cases first hold a scan over all
 * the data against a known answer, then cut the same data into pieces and ask the combination for
 * the scan's result. The pieces are shuffled under the first rule, kept in storage order under the
 * second, and reduced to two with a running value under the third. The random tables have no known
 * answer, so there the whole scan is the reference.
 */
#include "common/largest_change.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace growth {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Stricter than ==, which takes 0.0 and -0.0 for equal and a not-a-number for unequal to itself.
// Here the two zeros differ, and a not-a-number matches one with the same bits.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Not-a-number values told apart by their payload, so that a test sees which
// one a scan returned.
double nan_with_payload(std::uint64_t payload) {
    // The constant alone is already a quiet not-a-number; a small payload fills only low bits, so
    // the result stays one.
    return std::bit_cast<double>(0x7ff8000000000000ull | payload);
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
    // `size` must be positive or the loop never advances. The last piece may be short: 7 entries
    // in pieces of 3 give [0,3), [3,6) and [6,7).
    for (std::size_t begin = 0; begin < a.data.size(); begin += size)
        parts.push_back(largest_change_part_passing_nan(a, b, begin, std::min(a.data.size(), begin + size)));
    // After the shuffle a part's position no longer tells whether it covered the first cell, so
    // the combination is given both tables as well.
    std::shuffle(parts.begin(), parts.end(), std::mt19937(seed));
    return combine_largest_change_from_first_cell(a, b, parts);
}

// egm_labor's rule. Whatever the pieces and their order, the combination finds
// the double of the scan in order: the first cell's difference when it is not a number,
// else the largest difference.
TEST(LargestChangeFromFirstCell, PiecesInAnyOrderGiveTheScansDouble) {
    struct Case {
        const char* name;
        std::vector<double> a, b;
        double expected;
    };
    // In the second case 0.7 against -0.7 gives 1.4, and doubling does not round, so the bits can
    // be compared.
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
        const double scan = largest_change_from_first_cell(a, b);
        // Infinity minus infinity yields a not-a-number whose sign bit depends on the platform, so
        // the scan is only asked to be one. The pieces below must still reproduce the scan's own
        // bits.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(scan)) << c.name;
        else
            EXPECT_TRUE(same_bits(scan, c.expected)) << c.name << ": " << scan;
        for (std::size_t size = 1; size <= c.a.size(); ++size)
            for (unsigned seed = 0; seed < 4; ++seed)
                EXPECT_TRUE(same_bits(from_pieces(a, b, size, seed), scan)) << c.name << ", pieces of " << size;
    }
}

TEST(LargestChangeFromFirstCell, RandomTablesWithHoles) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> a(97), b(97);
        for (std::size_t q = 0; q < a.size(); ++q) {
            a[q] = u(rng);
            b[q] = u(rng);
            if (rng() % 13 == 0) a[q] = nan;
        }
        // Every fifth round forces the first cell to be not a number, which chance alone would do
        // in about one round of 13.
        if (round % 5 == 0) a[0] = nan;
        const Table ta = column_table(a), tb = column_table(b);
        const double scan = largest_change_from_first_cell(ta, tb);
        // With 97 entries, pieces of 16, 32 and 96 leave a last piece of one entry, pieces of 5
        // leave two, and 97 is the whole table.
        for (const std::size_t size : {1, 5, 16, 32, 96, 97})
            EXPECT_TRUE(same_bits(from_pieces(ta, tb, size, static_cast<unsigned>(round)), scan))
                << "round " << round << ", pieces of " << size;
    }
}

// The value iterations' rule: the first difference that is not a number in
// storage order, else the largest from 0; in pieces, each piece's scan
// combined in piece order gives the same double.
TEST(LargestChange, FirstNotANumberElseTheLargest) {
    // Different payloads show which of the two came back. The expected values count on the
    // subtraction passing the payload through.
    const double nan_a = nan_with_payload(21), nan_b = nan_with_payload(22);
    struct Case {
        const char* name;
        std::vector<double> a, b;
        double expected;
    };
    const std::vector<Case> cases = {
        {"largest magnitude of the differences", {1.0, -5.0, 2.0, 0.5}, {1.5, 1.0, 2.0, 0.5}, 6.0},
        {"no change", {1.0, 2.0, -0.0, 3.0}, {1.0, 2.0, 0.0, 3.0}, 0.0},
        {"an infinite difference", {1.0, inf, 3.0, 0.0}, {9.0, 2.0, 3.0, 0.0}, inf},
        {"the first not-a-number wins", {1.0, nan_a, 3.0, nan_b}, {9.0, 2.0, 3.0, 0.0}, nan_a},
        {"not a number last", {1.0, 2.0, 5.0, nan_b}, {9.0, 2.0, 3.0, 0.0}, nan_b},
        {"not a number after infinity", {inf, 2.0, nan_a, 0.0}, {0.0, 2.0, 3.0, 0.0}, nan_a},
    };
    for (const Case& c : cases) {
        const Table a = column_table(c.a), b = column_table(c.b);
        EXPECT_TRUE(same_bits(largest_change(a, b), c.expected)) << c.name << ": " << largest_change(a, b);
        for (std::size_t size = 1; size <= c.a.size(); ++size) {
            std::vector<double> parts;
            // Parts stay in storage order, since this rule depends on it: in the fourth case,
            // pieces of one entry taken backwards would meet nan_b before nan_a.
            for (std::size_t begin = 0; begin < c.a.size(); begin += size)
                parts.push_back(largest_change(a, b, begin, std::min(c.a.size(), begin + size)));
            EXPECT_TRUE(same_bits(combine_largest_changes(parts), c.expected)) << c.name << ", pieces of " << size;
        }
    }
    // Without parts the result is the starting value, positive zero.
    EXPECT_TRUE(same_bits(combine_largest_changes({}), 0.0));
}

// egm_nolabor's rule: not a number if any difference is, else the largest of
// the differences and what came before, in any split into pieces.
TEST(LargestChangeAnyNan, NotANumberIfAnyElseTheLargest) {
    struct Case {
        const char* name;
        std::vector<double> a, b;
        // The largest change carried in from earlier entries, itself possibly not a number.
        double so_far;
        double expected;
    };
    const std::vector<Case> cases = {
        {"largest of the differences", {1.0, -5.0, 2.0, 0.5}, {1.5, 1.0, 2.0, 0.5}, 0.0, 6.0},
        {"what came before is larger", {1.0, 2.0}, {1.5, 1.0}, 7.0, 7.0},
        {"a difference not a number", {1.0, nan, 3.0, 9.0}, {9.0, 2.0, 3.0, 0.0}, 0.0, nan},
        {"not a number before", {1.0, 2.0}, {1.0, 2.0}, nan, nan},
        {"infinity minus infinity", {inf, 2.0}, {inf, 2.0}, 0.0, nan},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<std::int32_t>(c.a.size());
        const double whole = largest_change_any_nan(c.a.data(), c.b.data(), n, c.so_far);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(whole)) << c.name;
        else
            EXPECT_TRUE(same_bits(whole, c.expected)) << c.name << ": " << whole;
        // Both ends are included, so one side may be empty: split at 0, the second case gets 7.0
        // from the first call and 1.0 from the second, and combines them to 7.0.
        for (std::int32_t split = 0; split <= n; ++split) {
            const double first = largest_change_any_nan(c.a.data(), c.b.data(), split, c.so_far);
            // Starts from 0.0, so `so_far` reaches the combined result only through the first
            // piece.
            const double second = largest_change_any_nan(c.a.data() + split, c.b.data() + split, n - split, 0.0);
            const double combined = combine_largest_changes_any_nan(first, second);
            EXPECT_TRUE(same_bits(combined, whole) || (std::isnan(combined) && std::isnan(whole)))
                << c.name << ", split at " << split;
        }
    }
}

}  // namespace
}  // namespace growth
