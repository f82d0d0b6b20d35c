/*
 * Checks the search for entries that are not finite and the errors raised from it. Tables start
 * out finite, are spoiled at chosen entries counted from 1, and go to first_non_finite, which
 * returns the place, or to require_finite_table, which throws NonFiniteSolution naming it. Single
 * accuracy figures follow a looser rule, tested last.
 */
#include "common/solution_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace growth {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Bad {
    std::int32_t i, j;
    double value;
};

// The first bad entry is the first in the files' order (row by row), not in
// the storage's (column by column).
TEST(SolutionCheck, FirstNonFiniteEntryInTheFilesOrder) {
    struct Case {
        const char* what;
        std::vector<Bad> bad;
        bool found;
        std::int32_t i, j;
    };
    // The table is 6 by 4, so (6, 4) is its very last entry. With (5, 1) and (2, 3) both bad, a
    // scan down the columns would stop at (5, 1).
    const Case cases[] = {
        {"all finite", {}, false, 0, 0},
        {"one not a number", {{3, 2, nan}}, true, 3, 2},
        {"+infinity", {{6, 4, inf}}, true, 6, 4},
        {"-infinity", {{1, 1, -inf}}, true, 1, 1},
        {"an earlier row in a later column comes first", {{5, 1, inf}, {2, 3, nan}}, true, 2, 3},
        {"in one row the earlier column", {{4, 3, nan}, {4, 2, -inf}}, true, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = make_table(6, 4, 1.5);
        for (const Bad& b : c.bad) t(b.i, b.j) = b.value;
        const std::optional<TableEntry> found = first_non_finite(t);
        // Must hold before found is dereferenced below.
        ASSERT_EQ(found.has_value(), c.found);
        if (!found) continue;
        EXPECT_EQ(found->i, c.i);
        EXPECT_EQ(found->j, c.j);
    }
}

TEST(SolutionCheck, TheMessageNamesTheTableAndItsFirstBadPoint) {
    Table t = make_table(6, 4, 0.25);
    // The sign of a NaN must not reach the message. Point 2 counts from 1, so its capital is
    // points[1] = 10.5.
    t(2, 3) = -nan;
    const std::vector<double> points = {10.0, 10.5, 11.0, 11.5, 12.0, 12.5};
    try {
        require_finite_table("g_k", t, points);
        FAIL() << "no error";
    } catch (const NonFiniteSolution& e) {
        EXPECT_STREQ(e.what(),
                     "the solution table g_k is not finite: not a number at capital point 2 of 6 (k = 10.5), shock "
                     "state 3 of 4; no solution files are written");
    }
    t(2, 3) = 0.0;
    EXPECT_NO_THROW(require_finite_table("g_k", t, points));
    t(6, 1) = -inf;
    // The grid points are optional: without them the table is still refused.
    EXPECT_THROW(require_finite_table("g_k", t), NonFiniteSolution);
}

TEST(SolutionCheck, AnAccuracyFigureMayBeMinusInfinityOnly) {
    EXPECT_NO_THROW(require_accuracy_figure("mean", -4.2));
    EXPECT_NO_THROW(require_accuracy_figure("mean", -inf));  // errors of exactly zero
    EXPECT_THROW(require_accuracy_figure("mean", nan), NonFiniteSolution);
    EXPECT_THROW(require_accuracy_figure("mean", inf), NonFiniteSolution);
}

}  // namespace
}  // namespace growth
