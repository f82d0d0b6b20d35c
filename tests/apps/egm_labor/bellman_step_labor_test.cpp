#include "apps/egm_labor/bellman_step_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/free_form.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"
#include "tests/apps/egm_labor/stage_pipeline.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::same_bits;
using fixtures::table_of;

struct StepTables {
    Table value, g_k, g_c, g_l;
    double sup_norm = -1.0;
    std::string transcript;
};

StepTables fast_step(const Model& m, const StepTables& in, BellmanCandidates& candidates) {
    StepTables out = in;
    out.transcript.clear();
    TextSink console = memory_sink(out.transcript);
    bellman_step_labor(m, console, out.value, out.g_k, out.g_c, out.g_l, out.sup_norm, candidates);
    return out;
}

StepTables literal_step(const Model& m, const StepTables& in) {
    StepTables out = in;
    out.transcript.clear();
    TextSink console = memory_sink(out.transcript);
    bellman_step_labor_literal(m, console, out.value, out.g_k, out.g_c, out.g_l, out.sup_norm);
    return out;
}

void expect_same(const StepTables& a, const StepTables& b, const char* what) {
    EXPECT_TRUE(same_bits(a.value, b.value)) << what;
    EXPECT_TRUE(same_bits(a.g_k, b.g_k)) << what;
    EXPECT_TRUE(same_bits(a.g_c, b.g_c)) << what;
    EXPECT_TRUE(same_bits(a.g_l, b.g_l)) << what;
    EXPECT_TRUE(same_bits(a.sup_norm, b.sup_norm)) << what;
    EXPECT_EQ(a.transcript, b.transcript) << what;
}

// A concave value table in the scaled form, rising in capital and productivity.
Table synthetic_value(const Model& m) {
    Table v = table_of(m);
    for (std::int32_t i = 1; i <= m.nk(); ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            v(i, j) =
                derived::one_minus_beta * (-100.0 + 4.0 * std::log(m.grid.points[i - 1]) + 2.0 * m.chain.z[j - 1]);
    return v;
}

// Budgets of the records: none, a few hundred bytes (the first states get
// records, the rest compute every candidate), and the default.
struct BudgetCase {
    const char* name;
    std::size_t bytes;
};
const BudgetCase budget_cases[] = {
    {"nothing kept", 0},
    {"a few records", 600},
    {"default", static_cast<std::size_t>(default_payoff_memory_mb) * 1024 * 1024},
};

BellmanCandidates candidates_within(const Model& m, std::size_t bytes) {
    BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
    candidates.budget_bytes = bytes;
    return candidates;
}

TEST(BellmanStepLabor, KeptRecordsGiveTheLiteralStepInSuccessiveStepsWithAnyBudgetAndThreads) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Model& m = p.model;
    const StepTables start{p.fixed_value, table_of(m), table_of(m), table_of(m), -1.0, {}};
    const StepTables literal = literal_step(m, start);
    const StepTables literal2 = literal_step(m, literal);
    for (const BudgetCase& budget : budget_cases) {
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(budget.name);
            SCOPED_TRACE(threads);
            const testing::ThreadsForRegions use(threads);
            BellmanCandidates candidates = candidates_within(m, budget.bytes);
            const StepTables fast = fast_step(m, start, candidates);
            expect_same(fast, literal, "first step");
            // The second step meets other first candidates and reads the records of the first.
            const StepTables fast2 = fast_step(m, fast, candidates);
            expect_same(fast2, literal2, "second step");
            EXPECT_LE(stored_payoff_bytes(candidates), budget.bytes);
            EXPECT_EQ(candidates.held_bytes, stored_payoff_bytes(candidates));
            if (budget.bytes > 0) {
                EXPECT_GT(stored_candidate_count(candidates), 0u);
            }
        }
    }
}

TEST(BellmanStepLabor, RecordsOfARiseDoNotHideADipOfALaterValueTable) {
    // The records are made on one value table; the next step's table has a
    // notch a third of the way up the grid, where the value now falls for a few
    // points. The scans of the states that rise through it must decline there,
    // as the literal step does, not take the record's rise for granted.
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Model& m = p.model;
    const StepTables start{p.fixed_value, table_of(m), table_of(m), table_of(m), -1.0, {}};
    StepTables notched = start;
    for (std::int32_t i = m.nk() / 3; i < m.nk() / 3 + 3; ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j) notched.value(i, j) -= 0.01;
    BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
    fast_step(m, start, candidates);
    ASSERT_GT(stored_candidate_count(candidates), 0u);
    const StepTables fast = fast_step(m, notched, candidates);
    const StepTables literal = literal_step(m, notched);
    expect_same(fast, literal, "notched table");
    EXPECT_FALSE(same_bits(fast.g_k, fast_step(m, start, candidates).g_k));
}

TEST(BellmanStepLabor, SmallGridMakesNoRefinementAndChoosesGridPoints) {
    const Model m = fixtures::model_on(15);
    StepTables start{synthetic_value(m), table_of(m), table_of(m), table_of(m), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
    const StepTables fast = fast_step(m, start, candidates);
    expect_same(fast, literal_step(m, start), "15 points");
    for (const double k : fast.g_k.data) {
        bool on_grid = false;
        for (const double x : m.grid.points) on_grid |= (x == k);
        EXPECT_TRUE(on_grid) << k;
    }
}

TEST(BellmanStepLabor, StateWithoutPositiveConsumptionGetsTheDefinedChoice) {
    // State 1 is very productive and saves up to the top of the grid; every
    // later state is so unproductive that the carried-over first candidate
    // leaves no positive consumption.
    const Model m = fixtures::model_on(60);
    std::vector<double> z(calibration.nz, -8.0);
    z[0] = 2.0;
    const Model unproductive = testing::with_shocks(m, z, m.chain.transition);
    StepTables start{synthetic_value(m), table_of(m), table_of(m), table_of(m), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
    // A store filled for the calibrated states must not leak into these.
    fast_step(m, start, candidates);
    const StepTables fast = fast_step(unproductive, start, candidates);
    expect_same(fast, literal_step(unproductive, start), "infeasible states");
    std::int32_t infeasible = 0;
    for (std::int32_t i = 1; i <= m.nk(); ++i) {
        if (fast.value(i, 2) != search_floor) continue;
        ++infeasible;
        EXPECT_EQ(fast.g_k(i, 2), m.grid.points[0]);
        EXPECT_EQ(fast.g_l(i, 2), 0.0);
    }
    EXPECT_GT(infeasible, 0);
}

TEST(BellmanStepLabor, LaterPeakBeyondCandidatesPassedOver) {
    // A value table with a step up near the top of the grid: the scan passes
    // over the candidates after the first peak, in blocks where the grid is
    // long enough, then meets better ones and must account for those it passed
    // over.
    for (const std::int32_t nk : {90, 300}) {
        SCOPED_TRACE(nk);
        const Model m = fixtures::model_on(nk);
        Table value = synthetic_value(m);
        for (std::int32_t i = m.nk() - 4; i <= m.nk(); ++i)
            for (std::int32_t j = 1; j <= calibration.nz; ++j) value(i, j) += 0.05;
        StepTables start{value, table_of(m), table_of(m), table_of(m), -1.0, {}};
        BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
        const StepTables fast = fast_step(m, start, candidates);
        expect_same(fast, literal_step(m, start), "late peak");
        std::int32_t top_choices = 0;
        for (const double k : fast.g_k.data) top_choices += (k >= m.grid.points[m.nk() - 5]);
        EXPECT_GT(top_choices, 0);
    }
}

TEST(BellmanStepLabor, LaborChangeIsMeasuredAgainstTheEntryPolicy) {
    const Model m = fixtures::model_on(30);
    StepTables start{synthetic_value(m), table_of(m), table_of(m), table_of(m, 0.25), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
    const StepTables fast = fast_step(m, start, candidates);
    double largest = 0.0;
    for (const double l : fast.g_l.data) largest = std::max(largest, std::fabs(l - 0.25));
    std::string expected;
    TextSink sink = memory_sink(expected);
    blank_record(sink);
    write_free_form(sink, {"sup_norm ", fast.sup_norm, "labor_change", largest});
    EXPECT_EQ(fast.transcript, expected);
}

}  // namespace
}  // namespace growth::egm_labor
