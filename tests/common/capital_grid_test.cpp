/*
 * Checks that the capital grid is built by adding a fixed step repeatedly, starting at 0.75 times
 * the centre, and that its console summary and its file have the exact text expected.
 * compute_capital_grid fills only the points and the step, and is compared bit for bit;
 * build_capital_grid also reports to a sink and writes grid_k.txt, so it runs inside a temporary
 * directory.
 */
#include "common/capital_grid.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/calibration.hpp"
#include "common/number_format.hpp"
#include "tests/common/in_directory.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

TEST(CapitalGrid, RunningSumFromThreeQuartersOfTheCentre) {
    for (const double center : {steady_state_labor.k_ss, steady_state_nolabor.k_ss}) {
        CapitalGrid grid;
        compute_capital_grid(grid, calibration.grid_coverage, 1000, center);
        ASSERT_EQ(grid.points.size(), 1000u);
        EXPECT_EQ(grid.points[0], 0.75 * center);
        // 1000 points have 999 intervals. For the centre 74.5188 the step is 37.2594 / 999, about
        // 0.0373.
        EXPECT_EQ(grid.step, ((0.25 * 2.0) * center) / 999.0);
        double running = grid.points[0];
        for (int i = 1; i < 1000; ++i) {
            // The exact comparison requires the same repeated addition; points[0] + i * step
            // rounds differently and would fail on some points.
            running = running + grid.step;
            ASSERT_EQ(grid.points[i], running) << i;
        }
        // The last point is only near 1.25 times the centre, because the rounding of 999 additions
        // builds up.
        EXPECT_NEAR(grid.points[999], 1.25 * center, 1e-10);
        EXPECT_GT(grid.step, 0.01);
        EXPECT_LT(grid.step, 0.1);
    }
}

// Worked out in IEEE double apart from the code (Python floats): the step, the
// middle point and the last one, 999 additions of the step away from the
// first; 1.25 k_ss itself would be 28.92605715759973 and 93.14847270763785.
TEST(CapitalGrid, StepAndPointsToTheLastBit) {
    const struct {
        double center, step, point500, point1000;
    } cases[] = {
        {steady_state_labor.k_ss, 0x1.7b84e6109c86bp-7, 0x1.72292f2453a8fp+4, 0x1.ced1214f61de3p+4},
        {steady_state_nolabor.k_ss, 0x1.3188d1b40a8c3p-5, 0x1.2a0022084a06ap+6, 0x1.7498093abe96ep+6},
    };
    for (const auto& c : cases) {
        CapitalGrid grid;
        compute_capital_grid(grid, calibration.grid_coverage, 1000, c.center);
        EXPECT_EQ(grid.step, c.step) << c.center;
        EXPECT_EQ(grid.points[499], c.point500) << c.center;
        EXPECT_EQ(grid.points[999], c.point1000) << c.center;
    }
}

TEST(CapitalGrid, SummaryRecordsAndOnePointPerRecord) {
    testing::TempDir dir;
    std::string out;
    TextSink console = memory_sink(out);
    CapitalGrid grid;
    {
        // build_capital_grid is given no path, so the working directory decides where grid_k.txt
        // lands; it must be dir, where the file is read back.
        testing::InDirectory here(dir.path);
        ASSERT_TRUE(here.entered());
        build_capital_grid(console, grid, calibration.grid_coverage, 1000, steady_state_labor.k_ss);
    }
    EXPECT_EQ(grid.step, ((0.25 * 2.0) * steady_state_labor.k_ss) / 999.0);
    EXPECT_EQ(out, "  \r\n"
                   " Grid generated with         1000 grid points with step size of\r\n"
                   "  " + format_free_double(grid.step).substr(2) +
                       " and coverage of +-   25.0000000000000      percent\r\n"
                       "  \r\n");
    // The step is about 0.01158, hence the exponent -2; starting at position 19, these five
    // characters also fix the field at 24 characters.
    EXPECT_EQ(format_free_double(grid.step).substr(19), "E-002");

    const testing::Records file = testing::split_records(testing::read_file(dir.file("grid_k.txt")));
    EXPECT_TRUE(file.all_crlf);
    ASSERT_EQ(file.lines.size(), 1000u);
    // Each record is one number, 20 characters wide with 10 decimals.
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(file.lines[i], format_fixed(grid.points[i], 20, 10)) << i + 1;
    EXPECT_EQ(file.lines.front(), "       17.3556342946");
}

}  // namespace
}  // namespace growth
