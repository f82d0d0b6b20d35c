#include "apps/vfi_nolabor/refinement_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "apps/vfi_nolabor/sweep_tables.hpp"
#include "common/calibration.hpp"
#include "common/shock_chain.hpp"
#include "nolabor/resources_nolabor.hpp"
#include "tests/support/test_model.hpp"

namespace growth::vfi_nolabor {
namespace {

constexpr std::int32_t nz = calibration.nz;
constexpr std::int32_t nk = 60;

// The baseline model's chain: the tests change tau only.
const ShockChain& chain() {
    return testing::baseline_model(ModelVariant::NoLabor).chain;
}

// The baseline model's grid of nk points (tau moves neither grid nor chain).
std::vector<double> calibrated_grid() {
    return testing::model_with_nk(ModelVariant::NoLabor, nk).grid.points;
}

// A concave value rising with capital, its curvature set by `bend`, so that
// the refinements' optima move with it.
Table bent_values(const std::vector<double>& grid, double bend) {
    Table v = make_table(nk, nz);
    for (std::int32_t s = 1; s <= nz; ++s)
        for (std::int32_t i = 1; i <= nk; ++i)
            v(i, s) =
                -0.0025 * std::pow(steady_state_nolabor.k_ss / grid[i - 1], bend) * std::exp(-3.0 * chain().z[s - 1]);
    return v;
}

// The baseline model on nk points with another tau.
Model model_with_tau(double tau) {
    Calibration c = calibration;
    c.tau = tau;
    return testing::model_with_nk(ModelVariant::NoLabor, nk, c);
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The lanes of block 0 in state j (capital points 1..24), each refined at the
// start index `start[q]`, with `record`; every lane checked against the
// literal refinement.
void expect_literal_refinements(const Model& m, const Table& value, std::int32_t j, const std::int32_t* start,
                                const RefinementRecord& record) {
    const std::vector<double>& grid = m.grid.points;
    SweepTables tables = make_sweep_tables(m);
    fill_sweep_tables(tables, value);
    double resources[refine_lanes];
    for (std::int32_t q = 0; q < refine_lanes; ++q) resources[q] = resources_nolabor(m, grid[q], chain().z[j - 1]);
    RefinedChoice out[refine_lanes];
    refine_choices_lanes(tables, j, start, resources, out, nullptr, nullptr, record);
    for (std::int32_t q = 0; q < refine_lanes; ++q) {
        if (start[q] < 1) continue;
        const RefinedChoice literal = refine_choice_nolabor(m, start[q], j, grid[q], value);
        EXPECT_TRUE(same_bits(out[q].k_next, literal.k_next)) << "lane " << q;
        EXPECT_TRUE(same_bits(out[q].value, literal.value)) << "lane " << q;
    }
}

// Refinements that repeat, depart from and restart their recorded paths give
// the literal results: the same table again (every step repeats), tables whose
// optima move (paths depart), other start indices, idle lanes (their records
// are kept for later).
TEST(RefinementPaths, RefinementsWithRecordsEqualTheLiteralOnes) {
    const std::vector<double> grid = calibrated_grid();
    for (const double tau : {1.5, 1.0, 3.0, 0.5}) {
        SCOPED_TRACE(::testing::Message() << "tau " << tau);
        const Model m = model_with_tau(tau);
        RefinementPaths paths = make_refinement_paths(grid.data(), nk, nz, true, std::size_t{1} << 20);
        const RefinementRecord record = paths.record(0, 21);
        ASSERT_TRUE(record);
        std::int32_t start[refine_lanes];
        for (std::int32_t q = 0; q < refine_lanes; ++q) start[q] = 2 + (q * 7) % (nk - 1);
        std::int32_t moved[refine_lanes];
        for (std::int32_t q = 0; q < refine_lanes; ++q) moved[q] = (q % 3 == 0) ? 0 : start[q] + (q % 2 ? 1 : -1);
        struct Call {
            const char* name;
            double bend;
            const std::int32_t* start;
        };
        const Call calls[] = {{"first", 0.4, start},
                              {"the same table", 0.4, start},
                              {"once more", 0.4, start},
                              {"optima moved a little", 0.4000001, start},
                              {"optima moved more", 0.45, start},
                              {"other starts, idle lanes", 0.45, moved},
                              {"the first starts again", 0.45, start}};
        for (const Call& c : calls) {
            SCOPED_TRACE(c.name);
            expect_literal_refinements(m, bent_values(grid, c.bend), 21, c.start, record);
        }
        for (std::int32_t q = 0; q < refine_lanes; ++q) {
            EXPECT_EQ(record.start[q], start[q]);
            EXPECT_GT(record.count[q], 0);
            EXPECT_LE(record.count[q], record.steps);
        }
    }
}

// The kept payoffs are what a repeated refinement uses: spoiled, they change
// its result (so the store is in use); a record whose payoffs are all missing
// gives the literal results and is filled in again.
TEST(RefinementPaths, RepeatedRefinementsTakeTheKeptPayoffs) {
    const std::vector<double> grid = calibrated_grid();
    const Model m = model_with_tau(1.5);
    const Table value = bent_values(grid, 0.4);
    RefinementPaths paths = make_refinement_paths(grid.data(), nk, nz, true, std::size_t{1} << 20);
    const RefinementRecord record = paths.record(0, 5);
    std::int32_t start[refine_lanes];
    for (std::int32_t q = 0; q < refine_lanes; ++q) start[q] = 3 + q;
    SweepTables tables = make_sweep_tables(m);
    fill_sweep_tables(tables, value);
    double resources[refine_lanes];
    for (std::int32_t q = 0; q < refine_lanes; ++q) resources[q] = resources_nolabor(m, grid[q], chain().z[4]);
    RefinedChoice first[refine_lanes], again[refine_lanes];
    for (std::int32_t pass = 0; pass < 3; ++pass)
        refine_choices_lanes(tables, 5, start, resources, first, nullptr, nullptr, record);
    const std::size_t entries = static_cast<std::size_t>(record.steps) * refine_lanes;
    std::vector<double> kept(record.payoffs, record.payoffs + entries);
    for (std::size_t e = 0; e < entries; ++e)
        if (kept[e] == kept[e]) record.payoffs[e] = kept[e] + 1.0;
    refine_choices_lanes(tables, 5, start, resources, again, nullptr, nullptr, record);
    bool changed = false;
    for (std::int32_t q = 0; q < refine_lanes; ++q) changed = changed || !same_bits(again[q].value, first[q].value);
    EXPECT_TRUE(changed);

    // The spoiled run left its own path; with every payoff missing, the
    // refinements are the literal ones again, and what they take is kept.
    std::fill(record.payoffs, record.payoffs + entries, std::numeric_limits<double>::quiet_NaN());
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        refine_choices_lanes(tables, 5, start, resources, again, nullptr, nullptr, record);
        for (std::int32_t q = 0; q < refine_lanes; ++q) {
            EXPECT_TRUE(same_bits(again[q].value, first[q].value)) << "lane " << q;
            EXPECT_TRUE(same_bits(again[q].k_next, first[q].k_next)) << "lane " << q;
        }
    }
    std::size_t known = 0;
    for (std::size_t e = 0; e < entries; ++e) known += record.payoffs[e] == record.payoffs[e] ? 1 : 0;
    EXPECT_GT(known, entries / 4);
}

// Records go to the first pairs of (state, block) the budget holds; the rest
// keep nothing.
TEST(RefinementPaths, BudgetBoundsTheRecordsKept) {
    const std::vector<double> grid = calibrated_grid();
    const std::int32_t steps = refinement_steps_kept(grid.data(), nk);
    EXPECT_GT(steps, 10);
    EXPECT_LE(steps, 64);
    const std::size_t one = refinement_record_bytes(steps);
    RefinementPaths none = make_refinement_paths(grid.data(), nk, nz, true, one - 1);
    EXPECT_FALSE(none.record(0, 1));
    RefinementPaths three = make_refinement_paths(grid.data(), nk, nz, true, 3 * one);
    EXPECT_TRUE(three.record(2, 1));
    EXPECT_FALSE(three.record(0, 2));
    RefinementPaths off = make_refinement_paths(grid.data(), nk, nz, false, std::size_t{1} << 30);
    EXPECT_FALSE(off.record(0, 1));
}

}  // namespace
}  // namespace growth::vfi_nolabor
