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
        EXPECT_EQ(grid.step, ((0.25 * 2.0) * center) / 999.0);
        double running = grid.points[0];
        for (int i = 1; i < 1000; ++i) {
            running = running + grid.step;
            ASSERT_EQ(grid.points[i], running) << i;
        }
        EXPECT_NEAR(grid.points[999], 1.25 * center, 1e-10);
        EXPECT_GT(grid.step, 0.01);
        EXPECT_LT(grid.step, 0.1);
    }
}

TEST(CapitalGrid, SummaryRecordsAndOnePointPerRecord) {
    testing::TempDir dir;
    std::string out;
    TextSink console = memory_sink(out);
    CapitalGrid grid;
    {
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
    EXPECT_EQ(format_free_double(grid.step).substr(19), "E-002");

    const testing::Records file = testing::split_records(testing::read_file(dir.file("grid_k.txt")));
    EXPECT_TRUE(file.all_crlf);
    ASSERT_EQ(file.lines.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(file.lines[i], format_fixed(grid.points[i], 20, 10)) << i + 1;
    EXPECT_EQ(file.lines.front(), "       17.3556342946");
}

}  // namespace
}  // namespace growth
