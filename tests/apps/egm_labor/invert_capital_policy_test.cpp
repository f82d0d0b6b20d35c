#include "apps/egm_labor/invert_capital_policy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/model.hpp"
#include "common/solver_error.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"
#include "tests/nolabor/time_limit.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::table_of;
using fixtures::same_bits;

TEST(InvertCapitalPolicy, IdentityPolicyReturnsTheTarget) {
    const Model model = fixtures::model_on(1000);
    const std::vector<double>& x = model.grid.points;
    for (const std::int32_t i : {1, 2, 250, 500, 999, 1000}) {
        double fast = 0.0;
        double literal = 0.0;
        invert_capital_policy(fast, x[i - 1], x.data(), x.data(), model.nk());
        invert_capital_policy_literal(literal, x[i - 1], x.data(), x.data(), model.nk());
        EXPECT_NEAR(fast, x[i - 1], 1.5e-6) << i;
        EXPECT_TRUE(same_bits(fast, literal)) << i;
    }
}

TEST(InvertCapitalPolicy, EqualScoresContinueInTheUpperSubBracket) {
    // A flat policy scores every point alike: each pass keeps [x1, hi], so the
    // search climbs to the upper end of [a - 1, a + 1].
    const Model model = fixtures::model_on(200);
    const std::vector<double> flat(model.nk(), 5.0);
    const double a = 23.0;
    double result = 0.0;
    invert_capital_policy(result, a, model.grid.points.data(), flat.data(), model.nk());
    EXPECT_GT(result, a + 1.0 - 1e-5);
    EXPECT_LT(result, a + 1.0 + 1e-5);
}

TEST(InvertCapitalPolicy, TargetOutOfReachEndsAtTheNearestBracketEnd) {
    // A policy that stays below the target: the best points are at the top.
    const Model model = fixtures::model_on(200);
    std::vector<double> low(model.nk());
    for (std::int32_t i = 0; i < model.nk(); ++i) low[i] = 0.5 * model.grid.points[i];
    double result = 0.0;
    invert_capital_policy(result, 20.0, model.grid.points.data(), low.data(), model.nk());
    EXPECT_NEAR(result, 21.0, 1e-5);
}

TEST(InvertCapitalPolicy, TableMatchesTheLiteralSearchCellByCell) {
    const Model model = fixtures::model_on(173);
    Table g_k = table_of(model);
    for (std::int32_t j = 1; j <= calibration.nz; ++j)
        for (std::int32_t i = 1; i <= model.nk(); ++i) {
            const double k = model.grid.points[i - 1];
            // A policy pulled towards the steady state, steeper in high states.
            g_k(i, j) = k + (0.02 + 0.001 * j) * (steady_state_labor.k_ss - k) + 0.01 * std::sin(0.3 * i);
        }
    Table fast = table_of(model);
    invert_capital_policy_table(fast, model.grid.points.data(), g_k, model.nk());
    Table literal = table_of(model);
    for (std::int32_t i = 1; i <= model.nk(); ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            invert_capital_policy_literal(literal(i, j), model.grid.points[i - 1], model.grid.points.data(), g_k.column(j).data(),
                                          model.nk());
    EXPECT_TRUE(same_bits(fast, literal));
}

TEST(InvertCapitalPolicy, NonFiniteTargetOrPolicyEndsTheSearch) {
    const Model model = fixtures::model_on(150);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> nan_policy(model.nk(), nan);
    for (const double target : {nan, inf, -inf}) {
        EXPECT_TRUE(fixtures::finishes_within(20, [&] {
            double result = 0.0;
            invert_capital_policy(result, target, model.grid.points.data(), model.grid.points.data(), model.nk());
            invert_capital_policy_literal(result, target, model.grid.points.data(), model.grid.points.data(), model.nk());
        })) << target;
    }
    EXPECT_TRUE(fixtures::finishes_within(20, [&] {
        double result = 0.0;
        invert_capital_policy(result, 23.0, model.grid.points.data(), nan_policy.data(), model.nk());
    }));
    double result = 0.0;
    invert_capital_policy(result, nan, model.grid.points.data(), model.grid.points.data(), model.nk());
    EXPECT_TRUE(std::isnan(result));
}

// The bracket is one unit of capital either side of the target at the
// baseline's steady state and coverage, on any grid, bit for bit; elsewhere it
// scales with the grid's span.
TEST(InvertCapitalPolicy, TheBracketIsOneUnitAtTheBaselineAndScalesWithTheGrid) {
    for (const std::int32_t nk : {10, 200, 1000, 4000}) {
        Calibration c = calibration;
        c.nk = nk;
        EXPECT_EQ(inversion_half_width(build_model(c, ModelVariant::WithLabor)), 1.0) << nk;
    }
    const growth::Model baseline = build_model(calibration, ModelVariant::WithLabor);
    Calibration wide = calibration;
    wide.grid_coverage = 0.5;
    EXPECT_DOUBLE_EQ(inversion_half_width(build_model(wide, ModelVariant::WithLabor)), 2.0);
    Calibration full = calibration;
    full.delta = 1.0;
    const growth::Model depreciating = build_model(full, ModelVariant::WithLabor);
    EXPECT_DOUBLE_EQ(inversion_half_width(depreciating), depreciating.steady_state.k_ss / baseline.steady_state.k_ss);
    EXPECT_LT(inversion_half_width(depreciating), 0.02);
}

TEST(InvertCapitalPolicy, TheBracketsHalfWidthIsTheSearchsReach) {
    // A policy that stays below the target: the search ends at the top of
    // [a - h, a + h].
    const Model model = fixtures::model_on(200);
    std::vector<double> low(model.nk());
    for (std::int32_t i = 0; i < model.nk(); ++i) low[i] = 0.5 * model.grid.points[i];
    for (const double h : {0.25, 1.0, 3.0}) {
        double fast = 0.0, literal = 0.0;
        invert_capital_policy(fast, 20.0, model.grid.points.data(), low.data(), model.nk(), h);
        invert_capital_policy_literal(literal, 20.0, model.grid.points.data(), low.data(), model.nk(), h);
        EXPECT_NEAR(fast, 20.0 + h, 1e-5) << h;
        EXPECT_TRUE(same_bits(fast, literal)) << h;
    }
}

// At a capital of tens of billions the spacing of the doubles exceeds the
// search's tolerance of 1e-6, and for some targets the bracket stops
// narrowing on two neighbouring doubles: the search ends after its bound on
// passes as a loop that cannot converge, never hangs (others close on one
// double and end as usual).
TEST(InvertCapitalPolicy, ABracketRoundingKeepsWideEndsAsNotConverged) {
    const std::vector<double> x = {5e10, 7e10, 9e10, 1.1e11};
    const int status = testing::not_converged_status(
        30, "policy inversion stopped without converging after 200 passes", [&](testing::NotConvergedCount& count) {
            for (double target = 7.0e10; target < 8.5e10; target += 1.1e9)
                for (const double h : {1e3, 1e9})
                    count.attempt([&] {
                        double result = 0.0;
                        invert_capital_policy(result, target, x.data(), x.data(), 4, h);
                    });
        });
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace growth::egm_labor
