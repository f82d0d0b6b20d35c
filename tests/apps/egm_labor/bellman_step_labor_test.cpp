#include "apps/egm_labor/bellman_step_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/free_form.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"
#include "tests/apps/egm_labor/stage_pipeline.hpp"

namespace growth::egm_labor {
namespace {

using fixtures::Model;
using fixtures::same_bits;

struct StepTables {
    Table value, g_k, g_c, g_l;
    double sup_norm = -1.0;
    std::string transcript;
};

StepTables fast_step(const Model& m, const StepTables& in, BellmanCandidates& candidates,
                     const std::vector<double>& z) {
    StepTables out = in;
    out.transcript.clear();
    TextSink console = memory_sink(out.transcript);
    bellman_step_labor(model, console, out.value, out.g_k, out.g_c, out.g_l, out.sup_norm, m.points(), m.nk, z,
                       m.chain.transition, candidates);
    return out;
}

StepTables literal_step(const Model& m, const StepTables& in, const std::vector<double>& z) {
    StepTables out = in;
    out.transcript.clear();
    TextSink console = memory_sink(out.transcript);
    bellman_step_labor_literal(model, console, out.value, out.g_k, out.g_c, out.g_l, out.sup_norm, m.points(), m.nk, z,
                               m.chain.transition);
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
    Table v = m.table();
    for (std::int32_t i = 1; i <= m.nk; ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            v(i, j) =
                derived::one_minus_beta * (-100.0 + 4.0 * std::log(m.grid.points[i - 1]) + 2.0 * m.chain.z[j - 1]);
    return v;
}

TEST(BellmanStepLabor, StoredPayoffsGiveTheLiteralStepInSuccessiveSteps) {
    const fixtures::PassInputs& p = fixtures::pass_inputs();
    const Model& m = p.model;
    StepTables start{p.fixed_value, m.table(), m.table(), m.table(), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk, calibration.nz);
    StepTables fast = fast_step(m, start, candidates, m.chain.z);
    StepTables literal = literal_step(m, start, m.chain.z);
    expect_same(fast, literal, "first step");
    EXPECT_NE(fast.transcript.find("sup_norm "), std::string::npos);

    // The second step meets other first candidates and reuses what the first stored.
    StepTables fast2 = fast_step(m, fast, candidates, m.chain.z);
    StepTables literal2 = literal_step(m, literal, m.chain.z);
    expect_same(fast2, literal2, "second step");
    EXPECT_GT(stored_payoff_bytes(candidates), 0u);
}

TEST(BellmanStepLabor, SmallGridMakesNoRefinementAndChoosesGridPoints) {
    const Model m(15);
    StepTables start{synthetic_value(m), m.table(), m.table(), m.table(), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk, calibration.nz);
    const StepTables fast = fast_step(m, start, candidates, m.chain.z);
    expect_same(fast, literal_step(m, start, m.chain.z), "15 points");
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
    const Model m(60);
    std::vector<double> z(calibration.nz, -8.0);
    z[0] = 2.0;
    StepTables start{synthetic_value(m), m.table(), m.table(), m.table(), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk, calibration.nz);
    // A store filled for the calibrated states must not leak into these.
    fast_step(m, start, candidates, m.chain.z);
    const StepTables fast = fast_step(m, start, candidates, z);
    expect_same(fast, literal_step(m, start, z), "infeasible states");
    std::int32_t infeasible = 0;
    for (std::int32_t i = 1; i <= m.nk; ++i) {
        if (fast.value(i, 2) != search_floor) continue;
        ++infeasible;
        EXPECT_EQ(fast.g_k(i, 2), m.grid.points[0]);
        EXPECT_EQ(fast.g_l(i, 2), 0.0);
    }
    EXPECT_GT(infeasible, 0);
}

TEST(BellmanStepLabor, LaterPeakBeyondCandidatesPassedOver) {
    // A value table with a step up near the top of the grid: the scan passes
    // over the candidates after the first peak, then meets better ones and must
    // account for those it passed over.
    const Model m(90);
    Table value = synthetic_value(m);
    for (std::int32_t i = m.nk - 4; i <= m.nk; ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j) value(i, j) += 0.05;
    StepTables start{value, m.table(), m.table(), m.table(), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk, calibration.nz);
    const StepTables fast = fast_step(m, start, candidates, m.chain.z);
    expect_same(fast, literal_step(m, start, m.chain.z), "late peak");
    std::int32_t top_choices = 0;
    for (const double k : fast.g_k.data) top_choices += (k >= m.grid.points[m.nk - 5]);
    EXPECT_GT(top_choices, 0);
    EXPECT_LT(stored_candidate_count(candidates), fast.g_k.data.size() * static_cast<std::size_t>(m.nk) / 2);
}

TEST(BellmanStepLabor, LaborChangeIsMeasuredAgainstTheEntryPolicy) {
    const Model m(30);
    StepTables start{synthetic_value(m), m.table(), m.table(), m.table(0.25), -1.0, {}};
    BellmanCandidates candidates = make_bellman_candidates(m.nk, calibration.nz);
    const StepTables fast = fast_step(m, start, candidates, m.chain.z);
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
