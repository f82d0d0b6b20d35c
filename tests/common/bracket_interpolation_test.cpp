#include "common/bracket_interpolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace growth {
namespace {

// Three grid rows, three shock columns: V(i, s) = 10*i + s*s.
Table three_rows() {
    Table v = make_table(3, 3);
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t s = 1; s <= 3; ++s) v(i, s) = 10.0 * i + s * s;
    return v;
}

TEST(InterpolateValueColumns, SegmentChoiceAndExtrapolation) {
    const Table v = three_rows();
    const double nodes[] = {1.0, 2.0, 4.0};
    struct Case {
        const char* name;
        std::int32_t n;
        double x;
        double expected_col1;  // column 1: 11 at node 1, 21 at node 2, 31 at node 3
    };
    const std::vector<Case> cases = {
        {"at the first node: the first row exactly", 3, 1.0, 11.0},
        {"at the middle node: the lower segment", 3, 2.0, 21.0},
        {"just above the middle node: the upper segment", 3, 3.0, 26.0},
        {"above the last node: the upper segment extended", 3, 6.0, 41.0},
        {"below the first node: the lower segment extended", 3, 0.0, 1.0},
        {"two nodes: above them the one segment extended", 2, 3.0, 31.0},
    };
    for (const Case& c : cases) {
        std::vector<double> result(3);
        interpolate_value_columns(nodes, v, 1, c.n, c.x, result.data());
        EXPECT_DOUBLE_EQ(result[0], c.expected_col1) << c.name;
    }
}

// Worked by hand in double on nodes 1, 3, 4 where the two segments meet at
// the middle node with different bits: column 1 runs 0.1, -0.3, 0.5, so the
// lower segment reaches the middle node as (-0.4 / 2) * 2 + 0.1 =
// -0.30000000000000004 while the upper one gives -0.3 itself.
TEST(InterpolateValueColumns, TheMiddleNodeBelongsToTheLowerSegmentToTheLastBit) {
    Table v = make_table(3, 2);
    const double column1[] = {0.1, -0.3, 0.5};
    const double column2[] = {2.0, 6.0, 8.0};  // exact on either segment
    for (std::int32_t i = 1; i <= 3; ++i) {
        v(i, 1) = column1[i - 1];
        v(i, 2) = column2[i - 1];
    }
    const double nodes[] = {1.0, 3.0, 4.0};
    struct Case {
        const char* name;
        std::int32_t n;
        double x;
        double col1, col2;
    };
    const std::vector<Case> cases = {
        {"three nodes, at the middle node: the lower segment", 3, 3.0, -0.30000000000000004, 6.0},
        {"two nodes, at the upper node", 2, 3.0, -0.30000000000000004, 6.0},
        {"three nodes, just above the middle node: the upper segment", 3, std::nextafter(3.0, 4.0),
         0.8 * (std::nextafter(3.0, 4.0) - 3.0) + -0.3, 2.0 * (std::nextafter(3.0, 4.0) - 3.0) + 6.0},
        {"three nodes, at the last node", 3, 4.0, 0.5, 8.0},
    };
    for (const Case& c : cases) {
        double result[2];
        interpolate_value_columns(nodes, v, 1, c.n, c.x, result);
        EXPECT_EQ(result[0], c.col1) << c.name;
        EXPECT_EQ(result[1], c.col2) << c.name;
    }
}

TEST(InterpolateValueColumns, ReadsTheRowsFromTheGivenStart) {
    Table v = make_table(5, 2);
    for (std::int32_t i = 1; i <= 5; ++i) {
        v(i, 1) = i;
        v(i, 2) = -i;
    }
    const double nodes[] = {30.0, 40.0};  // grid points of rows 3 and 4
    double result[2];
    interpolate_value_columns(nodes, v, 3, 2, 35.0, result);
    EXPECT_DOUBLE_EQ(result[0], 3.5);
    EXPECT_DOUBLE_EQ(result[1], -3.5);
}

}  // namespace
}  // namespace growth
