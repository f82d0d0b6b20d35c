#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "apps/egm_labor/expected_value.hpp"
#include "common/solver_error.hpp"
#include "tests/apps/egm_labor/stage_pipeline.hpp"
#include "tests/support/full_console.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::same_bits;
using fixtures::table_of;

// A continuation value close to the fixed point of a 160-point grid, so that a
// run of both forms takes a few dozen iterations, not a thousand.
Table near_fixed_point(const Model& m) {
    Table v = fixtures::pass_inputs().fixed_value;
    for (double& x : v.data) x = x / derived::one_minus_beta;
    Table w = table_of(m);
    expected_value_table(v, m.chain.transition, w);
    for (double& x : w.data) x = calibration.beta * x + 1e-4 * std::sin(x);
    return w;
}

TEST(IterateEgmFixedLabor, FastStageGivesTheLiteralBits) {
    const Model& m = fixtures::pass_inputs().model;
    const Table start = near_fixed_point(m);
    Table fast = start;
    Table literal = start;
    std::string fast_text;
    std::string literal_text;
    TextSink fast_sink = memory_sink(fast_text);
    TextSink literal_sink = memory_sink(literal_text);
    const std::int32_t n_fast =
        iterate_egm_fixed_labor(m, SolverSettings{}, fast_sink, fast, steady_state_labor.l_ss);
    const std::int32_t n_literal =
        iterate_egm_fixed_labor_literal(m, SolverSettings{}, literal_sink, literal, steady_state_labor.l_ss);
    EXPECT_EQ(n_fast, n_literal);
    EXPECT_GT(n_fast, 1);
    EXPECT_TRUE(same_bits(fast, literal));
    EXPECT_EQ(fast_text, literal_text);
    EXPECT_EQ(fast_text.empty(), n_fast < 100);
}

struct StageRun {
    Table value;
    std::int32_t iterations = 0;
    std::string transcript;
};

template <class Stage>
StageRun run_stage(Stage stage, const Model& m, const Table& start) {
    StageRun run{start, 0, {}};
    TextSink sink = memory_sink(run.transcript);
    run.iterations = stage(m, SolverSettings{}, sink, run.value, steady_state_labor.l_ss);
    return run;
}

// Lifts the odd rows of column 2 from row 97 (0-based) on: by 0.85 of the
// rise from row 95 to 97, then by less and less, down to nothing over 20 more
// odd rows. A central difference spans two odd rows or two even ones, so only
// the slopes at the even rows from 96 on change. The one at row 96 steepens by
// 85%, which drops the endogenous resources of row 96 several grid steps below
// those of row 95; the later ones flatten too little to break the increase.
// Rows 95 and 96 lie in different pieces of the column (128 rows each): only
// a test of the whole column finds the fold, and only the full scan may
// interpolate on that column.
Table with_a_fold_across_pieces(const Model& m) {
    Table w = near_fixed_point(m);
    double* column = w.column(2).data();
    const double lift = 0.85 * (column[97] - column[95]);
    const std::int32_t taper = 20;
    for (std::int32_t n = 0; n <= taper; ++n) column[97 + 2 * n] += lift * (taper - n) / taper;
    return w;
}

TEST(IterateEgmFixedLabor, SameBitsAsTheLiteralFormWithAnyNumberOfThreads) {
    const Model& m = fixtures::pass_inputs().model;
    ASSERT_EQ(m.nk(), 160);
    struct Case {
        const char* name;
        Table start;
    };
    const Case cases[] = {
        {"near the fixed point", near_fixed_point(m)},
        {"a column folded across two pieces", with_a_fold_across_pieces(m)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StageRun literal = run_stage(iterate_egm_fixed_labor_literal, m, c.start);
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(threads);
            const testing::ThreadsForRegions use(threads);
            const StageRun fast = run_stage(iterate_egm_fixed_labor, m, c.start);
            EXPECT_EQ(fast.iterations, literal.iterations);
            EXPECT_TRUE(same_bits(fast.value, literal.value));
            EXPECT_EQ(fast.transcript, literal.transcript);
        }
    }
}

TEST(IterateEgmFixedLabor, ReturnsTheScaledValueOnTheGrid) {
    // From the driver's starting value: the value rises in capital and
    // productivity and is about (1-beta) times the unscaled level of -100.
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Table& v = p.fixed_value;
    EXPECT_LT(v(1, 21), v(p.model.nk(), 21));
    EXPECT_LT(v(80, 1), v(80, calibration.nz));
    EXPECT_NEAR(v(80, 21), -100.0 * derived::one_minus_beta, 0.3);
}

// A failure inside the iteration must end the stage on every thread and reach
// the caller, not leave threads waiting for one that has left.
TEST(IterateEgmFixedLabor, FailuresEndTheStageWithAnyNumberOfThreads) {
    const Model m = fixtures::model_on(150);
    Table start = table_of(m);
    fill_initial_value(m, start);
    Table not_a_number_start = start;
    not_a_number_start(1, 1) = std::numeric_limits<double>::quiet_NaN();
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        const testing::ThreadsForRegions use(threads);
        std::string text;
        TextSink sink = memory_sink(text);
        Table fast = not_a_number_start;
        EXPECT_THROW(iterate_egm_fixed_labor(m, SolverSettings{}, sink, fast, steady_state_labor.l_ss), SolverDiverged);

        // The first progress record, at iteration 100, cannot be written.
        testing::FullConsole console;
        ASSERT_TRUE(console.opened());
        Table value = start;
        EXPECT_THROW(iterate_egm_fixed_labor(m, SolverSettings{}, console.sink, value, steady_state_labor.l_ss),
                     OutputError);
    }
    std::string text;
    TextSink sink = memory_sink(text);
    Table literal = not_a_number_start;
    EXPECT_THROW(iterate_egm_fixed_labor_literal(m, SolverSettings{}, sink, literal, steady_state_labor.l_ss),
                 SolverDiverged);
}

TEST(ExpectedValue, ColumnFormGivesTheLiteralBits) {
    const Model& m = fixtures::pass_inputs().model;
    const Table& v = fixtures::pass_inputs().value;
    Table fast = table_of(m);
    Table literal = table_of(m);
    expected_value_table(v, m.chain.transition, fast);
    expected_value_table_literal(v, m.chain.transition, literal);
    EXPECT_TRUE(same_bits(fast, literal));
}

// Ranges of rows as the pieces of the stages ask for them: every block size of
// the kernel, alone and after one another, at offsets that are not multiples
// of a block.
TEST(ExpectedValue, AnyRangeOfRowsGivesTheLiteralBitsOfThoseRows) {
    const Model& m = fixtures::pass_inputs().model;
    const Table& v = fixtures::pass_inputs().value;
    Table literal = table_of(m);
    expected_value_table_literal(v, m.chain.transition, literal);
    const struct {
        std::int32_t first, last;
    } ranges[] = {{0, 0}, {5, 6}, {3, 6}, {7, 11}, {9, 17}, {1, 16}, {2, 19}, {13, 42}, {17, 48}, {0, 160}, {149, 160}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(::testing::Message() << "rows " << r.first << " to " << r.last);
        const double untouched = -12345.0;
        Table fast = table_of(m, untouched);
        expected_value_rows(v, m.chain.transition, fast, r.first, r.last);
        for (std::int32_t j = 1; j <= calibration.nz; ++j) {
            for (std::int32_t i = 1; i <= m.nk(); ++i) {
                const bool inside = i > r.first && i <= r.last;
                const double expected = inside ? literal(i, j) : untouched;
                ASSERT_EQ(std::memcmp(&fast(i, j), &expected, sizeof(double)), 0) << i << ", " << j;
            }
        }
    }
}

}  // namespace
}  // namespace growth::egm_labor
