/*
 * Runs the fast stage and its literal form from the same inputs and demands equal bits in both
 * tables, equal iteration counts and equal console text. The entry values come from the shared
 * pass inputs with their scaling divided out, because the stage multiplies by one minus beta
 * itself. run_stage gives each run private copies, which the stage overwrites in place, and
 * returns them with the iteration count and transcript. Further cases cover a tolerance too loose
 * to iterate, several thread counts, and failures that must surface as exceptions.
 */
#include "apps/egm_labor/iterate_egm_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/solver_error.hpp"
#include "tests/apps/egm_labor/stage_pipeline.hpp"
#include "tests/support/full_console.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::same_bits;

// Holds both input and output: the two tables start as the stage's entry values and are
// overwritten by it.
struct StageRun {
    Table value, endo_capital;
    std::int32_t iterations = 0;
    std::string transcript;
};

// Stage is a template parameter so that both forms go through the identical call. An exception
// from the stage passes straight through, which the failure test relies on.
template <typename Stage>
StageRun run_stage(Stage stage, const Table& unscaled, double sup_norm) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    // Copies both tables, so the shared inputs stay unchanged and a second run starts from the
    // same bits.
    StageRun r{unscaled, p.endo_capital, 0, {}};
    TextSink console = memory_sink(r.transcript);
    r.iterations = stage(p.model, SolverSettings{}, console, r.value, r.endo_capital, p.g_l, sup_norm);
    return r;
}

Table unscaled(const Table& scaled) {
    Table v = scaled;
    for (double& x : v.data) x = x / derived::one_minus_beta;
    return v;
}

TEST(IterateEgmLabor, FastStageGivesTheLiteralBits) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Table entry = unscaled(p.value);
    const StageRun fast = run_stage(iterate_egm_labor, entry, p.sup_norm);
    const StageRun literal = run_stage(iterate_egm_labor_literal, entry, p.sup_norm);
    // More than ten iterations guarantee at least one progress line, so the transcript comparison
    // below is not between two empty texts.
    EXPECT_GT(fast.iterations, 10);
    EXPECT_EQ(fast.iterations, literal.iterations);
    EXPECT_TRUE(same_bits(fast.value, literal.value));
    EXPECT_TRUE(same_bits(fast.endo_capital, literal.endo_capital));
    EXPECT_EQ(fast.transcript, literal.transcript);
    // Progress lines at 10, 20, ... only.
    std::size_t lines = 0;
    for (std::size_t at = fast.transcript.find("Iteration:"); at != std::string::npos;
         at = fast.transcript.find("Iteration:", at + 1))
        ++lines;
    // Integer division drops the unfinished ten: 47 iterations would give 4 lines.
    EXPECT_EQ(lines, static_cast<std::size_t>(fast.iterations / 10));
}

TEST(IterateEgmLabor, InnerToleranceOfOneOrMoreReturnsTheEntryTableScaled) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Table entry = unscaled(p.value);
    // A sup_norm of 10 is the edge at which the inner tolerance reaches one; the edge itself, a
    // value beyond it and infinity must all skip the iteration.
    for (const double sup_norm : {10.0, 25.0, std::numeric_limits<double>::infinity()}) {
        const StageRun r = run_stage(iterate_egm_labor, entry, sup_norm);
        const StageRun lit = run_stage(iterate_egm_labor_literal, entry, sup_norm);
        EXPECT_EQ(r.iterations, 0);
        EXPECT_TRUE(r.transcript.empty());
        EXPECT_TRUE(same_bits(r.endo_capital, p.endo_capital));
        // Rebuilt from the entry table rather than taken from p.value: dividing by one minus beta
        // and multiplying again can change the last bit, and the comparison is bitwise.
        Table expected = entry;
        for (double& x : expected.data) x = x * derived::one_minus_beta;
        EXPECT_TRUE(same_bits(r.value, expected)) << sup_norm;
        EXPECT_TRUE(same_bits(lit.value, expected)) << sup_norm;
    }
    // Just below 10 the first iteration runs.
    EXPECT_EQ(run_stage(iterate_egm_labor, entry, 9.99).iterations, 1);
}

// The 160-point columns come in two pieces each, so the thread that finishes a
// column's second piece does the column's slope and interpolations.
TEST(IterateEgmLabor, SameBitsAsTheLiteralFormWithAnyNumberOfThreads) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Table entry = unscaled(p.value);
    // One literal run, made before the thread count is varied, is the reference for all of them.
    const StageRun literal = run_stage(iterate_egm_labor_literal, entry, p.sup_norm);
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        const testing::ThreadsForRegions use(threads);
        const StageRun fast = run_stage(iterate_egm_labor, entry, p.sup_norm);
        EXPECT_EQ(fast.iterations, literal.iterations);
        EXPECT_TRUE(same_bits(fast.value, literal.value));
        EXPECT_TRUE(same_bits(fast.endo_capital, literal.endo_capital));
        EXPECT_EQ(fast.transcript, literal.transcript);
    }
}

// A failure inside the iteration must end the stage on every thread and reach
// the caller, not leave threads waiting for one that has left.
TEST(IterateEgmLabor, FailuresEndTheStageWithAnyNumberOfThreads) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    Table not_a_number = unscaled(p.value);
    // One bad cell in the first row and column has to be enough to make the stage report
    // divergence.
    not_a_number(1, 1) = std::numeric_limits<double>::quiet_NaN();
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        const testing::ThreadsForRegions use(threads);
        EXPECT_THROW(run_stage(iterate_egm_labor, not_a_number, p.sup_norm), SolverDiverged);
        // The first progress record, at iteration 10, cannot be written.
        testing::FullConsole console;
        ASSERT_TRUE(console.opened());
        // run_stage always writes to memory, so the stage is called directly with the failing
        // console. The first test shows that this entry table takes the iteration past 10, so the
        // failing write is reached.
        Table value = unscaled(p.value);
        Table endo_capital = p.endo_capital;
        EXPECT_THROW(iterate_egm_labor(p.model, SolverSettings{}, console.sink, value, endo_capital, p.g_l, p.sup_norm),
                     OutputError);
    }
    EXPECT_THROW(run_stage(iterate_egm_labor_literal, not_a_number, p.sup_norm), SolverDiverged);
}

}  // namespace
}  // namespace growth::egm_labor
