#include "apps/vfi_nolabor/refine_choice_nolabor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "apps/vfi_nolabor/sweep_tables.hpp"
#include "common/bracket_interpolation.hpp"
#include "common/calibration.hpp"
#include "nolabor/resources_nolabor.hpp"
#include "tests/nolabor/time_limit.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::NoLabor);
}  // namespace

namespace growth::vfi_nolabor {
namespace {

constexpr std::int32_t nz = calibration.nz;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const ShockChain& chain() {
    return model.chain;
}

// Values that rise so steeply with capital that more capital is always better.
Table rising_values(std::int32_t nk) {
    Table v = make_table(nk, nz);
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t s = 1; s <= nz; ++s) v(i, s) = 100.0 * i + 0.01 * s;
    return v;
}

// The value the refinement assigns to trial point x.
double trial_value(double x, double k, std::int32_t j, const std::vector<double>& grid, std::int32_t lo, std::int32_t n,
                   const Table& v) {
    std::vector<double> vx(nz);
    interpolate_value_columns(grid.data() + (lo - 1), v, lo, n, x, vx.data());
    double sum = 0.0;
    for (std::int32_t s = 1; s <= nz; ++s) sum = sum + chain().transition(j, s) * vx[s - 1];
    double c = resources_nolabor(model, k, chain().z[j - 1]) - x;
    if (c < 0.0) c = consumption_floor;
    return scaled_payoff(model, c) + calibration.beta * sum;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The literal refinement on the baseline model with capital points `grid`,
// after checking that the lanes give the same bits in every lane position.
RefinedChoice refine(std::int32_t l, std::int32_t j, double k, const std::vector<double>& grid, const Table& v) {
    const Model on_grid = testing::with_grid(model, grid);
    const RefinedChoice literal = refine_choice_nolabor(on_grid, l, j, k, v);
    SweepTables tables = make_sweep_tables(on_grid);
    fill_sweep_tables(tables, v);
    for (std::int32_t lane = 0; lane < refine_lanes; lane += 5) {
        std::int32_t trigger[refine_lanes] = {};
        double resources[refine_lanes] = {};
        trigger[lane] = l;
        resources[lane] = resources_nolabor(model, k, chain().z[j - 1]);
        RefinedChoice out[refine_lanes];
        refine_choices_lanes(tables, j, trigger, resources, out);
        EXPECT_TRUE(same_bits(out[lane].k_next, literal.k_next)) << "lane " << lane;
        EXPECT_TRUE(same_bits(out[lane].value, literal.value)) << "lane " << lane;
    }
    return literal;
}

TEST(RefineChoiceNolabor, TrialPointEqualToTheBestIsNoImprovementAndClosesTheBracketFromAbove) {
    // The middle node is exactly the first trial point, and a flat value table
    // gives it exactly the value of p. Less capital always pays more here, so
    // the search runs down to the lower end; counting the equal point as an
    // improvement would send it up from p instead.
    const double first_trial = 10.0 + section_weight_high * (20.0 - 10.0);
    const std::vector<double> grid = {10.0, first_trial, 20.0};
    const Table flat = make_table(3, nz, -0.25);
    const RefinedChoice r = refine(3, 21, 25.0, grid, flat);
    EXPECT_LT(r.k_next, first_trial);
    EXPECT_GT(r.k_next, 10.0);
    EXPECT_LT(r.k_next - 10.0, bracket_tolerance);
}

TEST(RefineChoiceNolabor, WhereTheSearchEnds) {
    const std::vector<double> grid = {10.0, 11.0, 12.0, 13.0};
    const Table v = rising_values(4);
    const double k = 30.0;
    const std::int32_t j = 12;
    {
        SCOPED_TRACE("l = 2: the bracket grid(1)..grid(2), best point at its lower end");
        // The first trial point improves; the lower end stays at grid(1), the same
        // point comes next, ties, and closes the bracket from above: the search
        // ends just below it. p keeps the first trial point, whose value is returned.
        const double first_trial = 10.0 + section_weight_high * (11.0 - 10.0);
        const RefinedChoice r = refine(2, j, k, grid, v);
        EXPECT_LT(r.k_next, first_trial);
        EXPECT_LT(first_trial - r.k_next, bracket_tolerance);
        EXPECT_EQ(r.value, trial_value(first_trial, k, j, grid, 1, 2, v));
    }
    {
        SCOPED_TRACE("l = 4: every trial point improves and the search runs up to grid(l)");
        const RefinedChoice r = refine(4, j, k, grid, v);
        EXPECT_LT(r.k_next, 13.0);
        EXPECT_LT(13.0 - r.k_next, bracket_tolerance);
        // The returned capital is the last trial point computed, which is never
        // evaluated: it lies above the best point and would be worth more.
        EXPECT_GT(trial_value(r.k_next, k, j, grid, 2, 3, v), r.value);
    }
}

TEST(RefineChoiceNolabor, BracketNarrowerThanTheToleranceEvaluatesOneTrialPoint) {
    const std::vector<double> grid = {1.0, 1.0 + 2e-7, 1.0 + 4e-7};
    const Table v = rising_values(3);
    const double k = 5.0;
    const std::int32_t j = 30;
    // The trial point at 60 percent improves on the middle node and becomes the
    // best; the next trial point is computed, not evaluated.
    const double first_trial = grid[0] + section_weight_high * (grid[2] - grid[0]);
    const RefinedChoice r = refine(3, j, k, grid, v);
    EXPECT_EQ(r.k_next, grid[1] + section_weight_high * (grid[2] - grid[1]));
    EXPECT_EQ(r.value, trial_value(first_trial, k, j, grid, 1, 3, v));
}

TEST(RefineChoiceNolabor, EndsOnNonFiniteInputs) {
    struct Case {
        const char* name;
        std::vector<double> grid;
        double value_fill;
        bool finite_result;
    };
    const std::vector<Case> cases = {
        {"a grid point that is not a number", {10.0, 11.0, nan}, 1.0, false},
        {"an infinite grid point", {10.0, 11.0, inf}, 1.0, false},
        {"values that are not a number", {10.0, 11.0, 12.0}, nan, true},
    };
    for (const Case& c : cases) {
        const int status = testing::status_within(20, [&] {
            const Table v = make_table(3, nz, c.value_fill);
            const RefinedChoice r = refine(3, 21, 30.0, c.grid, v);
            return (std::isfinite(r.k_next) == c.finite_result && !::testing::Test::HasFailure()) ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.name;
    }
}

}  // namespace
}  // namespace growth::vfi_nolabor
