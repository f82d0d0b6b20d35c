#include "apps/egm_labor/stage_labor_range.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/solver_error.hpp"

namespace growth::egm_labor {
namespace {

// A 4 x 2 table of labor in range, one cell of which a case replaces.
struct LaborCase {
    const char* what;
    // Row and column count from 1, so (4, 2) is the last cell of the table.
    std::int32_t i, j;
    double labor;
    const char* message;  // empty: accepted
};

TEST(StageLaborRange, RefusesLaborNotStrictlyBetweenZeroAndOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LaborCase cases[] = {
        {"all in range", 1, 1, 0.3, ""},
        {"just above zero", 4, 2, 1e-300, ""},
        {"just below one", 2, 1, 0.9999999999999999, ""},
        {"negative (extrapolated far beyond the grid)", 3, 2, -0.0096,
         "is -0.0096, not between 0 and 1 (shock state 2"},
        {"zero", 1, 1, 0.0, "is 0, not between 0 and 1 (shock state 1"},
        {"one", 4, 1, 1.0, "is 1, not between 0 and 1 (shock state 1"},
        {"above one", 2, 2, 1.5, "is 1.5, not between 0 and 1 (shock state 2"},
        {"not a number", 1, 2, nan, "is nan, not between 0 and 1 (shock state 2"},
    };
    const std::vector<double> points = {0.04, 0.05, 0.06, 0.07};
    for (const LaborCase& c : cases) {
        SCOPED_TRACE(c.what);
        Table labor = make_table(4, 2, 0.3);
        Table endo_capital = make_table(4, 2, 0.05);
        labor(c.i, c.j) = c.labor;
        endo_capital(c.i, c.j) = 0.27;
        const std::string expected = c.message;
        try {
            check_stage_labor(labor, endo_capital, points.data(), 4);
            EXPECT_TRUE(expected.empty()) << "accepted";
        } catch (const SolverDiverged& e) {
            const std::string text = e.what();
            ASSERT_FALSE(expected.empty()) << text;
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            // Where it was read, where it leads, and the grid.
            EXPECT_NE(text.find("current capital 0.27 leading to grid capital " + std::string(c.i == 1   ? "0.04"
                                                                                              : c.i == 2 ? "0.05"
                                                                                              : c.i == 3 ? "0.06"
                                                                                                         : "0.07")),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("the grid spans 0.04 to 0.07"), std::string::npos) << text;
        }
    }
}

// The labor read off the grid is kept in the labor choice's range: an entry
// below 0.01 or above 0.95 becomes that bound and is counted; one inside, or
// one that is not a number, stays as it is.
TEST(StageLaborRange, KeepsLaborInTheLaborChoicesRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> labor = {0.3, -0.22, 0.0, 0.009999999776482582, 0.01, 0.95, 0.96, 1.5, nan, 0.5};
    const std::vector<double> kept = {0.3, 0.01, 0.01, 0.01, 0.01, 0.95, 0.95, 0.95, nan, 0.5};
    EXPECT_EQ(keep_stage_labor_in_range(labor.data(), 0, 10), 5);
    for (std::size_t q = 0; q < labor.size(); ++q) {
        if (std::isnan(kept[q]))
            EXPECT_TRUE(std::isnan(labor[q])) << q;
        else
            EXPECT_EQ(labor[q], kept[q]) << q;
    }
    std::vector<double> part = {-1.0, -1.0, -1.0};
    EXPECT_EQ(keep_stage_labor_in_range(part.data(), 1, 2), 1);
    EXPECT_EQ(part, (std::vector<double>{-1.0, 0.01, -1.0}));
}

// The first cell in column order is the one named.
TEST(StageLaborRange, NamesTheFirstCellInColumnOrder) {
    const std::vector<double> points = {0.04, 0.05, 0.06, 0.07};
    Table labor = make_table(4, 2, 0.3);
    const Table endo_capital = make_table(4, 2, 0.05);
    // Going down the columns, (4, 1) is the fourth cell and (1, 2) the fifth, so -0.25 must be
    // named. A scan along the rows would meet -0.5 first.
    labor(1, 2) = -0.5;
    labor(4, 1) = -0.25;
    try {
        check_stage_labor(labor, endo_capital, points.data(), 4);
        ADD_FAILURE() << "accepted";
    } catch (const SolverDiverged& e) {
        EXPECT_NE(std::string(e.what()).find("is -0.25, not between 0 and 1 (shock state 1"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace growth::egm_labor
