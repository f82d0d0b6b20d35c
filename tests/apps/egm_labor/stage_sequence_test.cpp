/*
 * Solves one model with the literal and the fast solver and requires equal bits in all five
 * tables, equal counts and equal console text. Both go through the same helper, which hands each
 * run fresh tables and its own transcript, so nothing carries over between runs. A separate test
 * fixes the starting value table.
 */
#include "apps/egm_labor/stage_sequence.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/apps/egm_labor/egm_labor_model.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::same_bits;
using fixtures::table_of;

struct Solve {
    Table value, g_l, g_k, g_c, endo_capital;
    StageCounts counts;
    std::string transcript;
};

template <typename Solver>
Solve solve(Solver solver, const Model& m, const SolverSettings& settings = {}) {
    Solve s{table_of(m), table_of(m), table_of(m), table_of(m), table_of(m), {}, {}};
    TextSink console = memory_sink(s.transcript);
    // The solver takes g_k, g_c, g_l, while Solve declares g_l first. All are Tables, so a swapped
    // pair would still compile.
    s.counts = solver(m, settings, console, s.value, s.g_k, s.g_c, s.g_l, s.endo_capital);
    return s;
}

void expect_same_solve(const Solve& fast, const Solve& literal) {
    // Without a pass, equal counts would say nothing about the stage loop.
    EXPECT_GE(fast.counts.passes, 1);
    EXPECT_EQ(fast.counts.passes, literal.counts.passes);
    EXPECT_EQ(fast.counts.inner_iterations, literal.counts.inner_iterations);
    EXPECT_TRUE(same_bits(fast.value, literal.value));
    EXPECT_TRUE(same_bits(fast.g_l, literal.g_l));
    EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
    EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
    EXPECT_TRUE(same_bits(fast.endo_capital, literal.endo_capital));
    EXPECT_EQ(fast.transcript, literal.transcript);
    // Strict, because a sup_norm equal to the tolerance after a pass asks for another one.
    EXPECT_LT(fast.counts.sup_norm, calibration.tolerance);
}

TEST(StageSequence, FastSolveGivesTheLiteralSolveBitForBitWithAnyPayoffMemory) {
    // 150 points: the stage loop converges (on much coarser grids it can cycle).
    const Model m = fixtures::model_on(150);
    const Solve literal = solve(solve_egm_labor_literal, m);
    for (const std::int64_t megabytes : {std::int64_t{0}, default_payoff_memory_mb}) {
        SCOPED_TRACE(megabytes);
        SolverSettings settings;
        settings.payoff_memory_mb = megabytes;
        const Solve fast = solve(solve_egm_labor, m, settings);
        expect_same_solve(fast, literal);
    }
}

TEST(StageSequence, InitialValueRisesByOneThousandthPerCapitalPoint) {
    Table v = make_table(5, calibration.nz);
    fill_initial_value(testing::baseline_model(ModelVariant::WithLabor), v);
    EXPECT_EQ(v(1, 1), 1.0 / 1000.0 - 100.30884251670852);
    // Indices start at 1, so this is the last row; exact equality holds only if the division comes
    // before the subtraction.
    EXPECT_EQ(v(5, 41), 5.0 / 1000.0 - 100.30884251670852);
    EXPECT_EQ(v(3, 7), v(3, 30));
}

}  // namespace
}  // namespace growth::egm_labor
