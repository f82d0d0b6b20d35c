#include "common/capital_grid.hpp"

#include <gtest/gtest.h>

#include "common/calibration.hpp"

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

}  // namespace
}  // namespace growth
