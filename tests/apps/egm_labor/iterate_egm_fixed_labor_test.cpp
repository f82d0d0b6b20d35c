#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "apps/egm_labor/expected_value.hpp"
#include "common/solver_error.hpp"
#include "tests/apps/egm_labor/stage_pipeline.hpp"

namespace growth {
namespace {

using egm_labor_test::Model;
using egm_labor_test::same_bits;

// A continuation value close to the fixed point of a 160-point grid, so that a
// run of both forms takes a few dozen iterations, not a thousand.
Table near_fixed_point(const Model& m) {
    Table v = egm_labor_test::pass_inputs().fixed_value;
    for (double& x : v.data) x = x / derived::one_minus_beta;
    Table w = m.table();
    expected_value_table(v, m.chain.transition, w);
    for (double& x : w.data) x = calibration.beta * x + 1e-4 * std::sin(x);
    return w;
}

TEST(IterateEgmFixedLabor, FastStageGivesTheLiteralBits) {
    const Model& m = egm_labor_test::pass_inputs().model;
    const Table start = near_fixed_point(m);
    Table fast = start;
    Table literal = start;
    std::string fast_text;
    std::string literal_text;
    TextSink fast_sink = memory_sink(fast_text);
    TextSink literal_sink = memory_sink(literal_text);
    const std::int32_t n_fast =
        iterate_egm_fixed_labor(fast_sink, fast, m.grid, m.nk, m.chain.z, m.chain.transition, steady_state_labor.l_ss);
    const std::int32_t n_literal = iterate_egm_fixed_labor_literal(literal_sink, literal, m.grid, m.nk, m.chain.z,
                                                                   m.chain.transition, steady_state_labor.l_ss);
    EXPECT_EQ(n_fast, n_literal);
    EXPECT_GT(n_fast, 1);
    EXPECT_TRUE(same_bits(fast, literal));
    EXPECT_EQ(fast_text, literal_text);
    EXPECT_EQ(fast_text.empty(), n_fast < 100);
}

TEST(IterateEgmFixedLabor, ReturnsTheScaledValueOnTheGrid) {
    // From the driver's starting value: the value rises in capital and
    // productivity and is about (1-beta) times the unscaled level of -100.
    const egm_labor_test::PassInputs& p = egm_labor_test::pass_inputs();
    const Table& v = p.fixed_value;
    EXPECT_LT(v(1, 21), v(p.model.nk, 21));
    EXPECT_LT(v(80, 1), v(80, calibration.nz));
    EXPECT_NEAR(v(80, 21), -100.0 * derived::one_minus_beta, 0.3);
}

TEST(IterateEgmFixedLabor, DistanceThatIsNotANumberIsReportedAsDivergence) {
    const Model m(150);
    Table start = m.table();
    fill_initial_value(start);
    start(1, 1) = std::numeric_limits<double>::quiet_NaN();
    std::string text;
    TextSink sink = memory_sink(text);
    Table fast = start;
    EXPECT_THROW(
        iterate_egm_fixed_labor(sink, fast, m.grid, m.nk, m.chain.z, m.chain.transition, steady_state_labor.l_ss),
        SolverDiverged);
    Table literal = start;
    EXPECT_THROW(iterate_egm_fixed_labor_literal(sink, literal, m.grid, m.nk, m.chain.z, m.chain.transition,
                                                 steady_state_labor.l_ss),
                 SolverDiverged);
}

TEST(ExpectedValue, ColumnFormGivesTheLiteralBits) {
    const Model& m = egm_labor_test::pass_inputs().model;
    const Table& v = egm_labor_test::pass_inputs().value;
    Table fast = m.table();
    Table literal = m.table();
    expected_value_table(v, m.chain.transition, fast);
    expected_value_table_literal(v, m.chain.transition, literal);
    EXPECT_TRUE(same_bits(fast, literal));
}

}  // namespace
}  // namespace growth
