// What the refinement returns: the capital it would try next (never
// evaluated), the labor of the last point it evaluated and the value of the
// best one. A value table that rises (falls) steeply with capital makes every
// trial point above (below) the best point an improvement, so the trial points
// are known in advance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/bracket_interpolation.hpp"
#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/shock_chain.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"
#include "labor/refine_choice_labor.hpp"
#include "tests/support/test_model.hpp"

namespace growth {
namespace {

// The baseline model on a grid of 30 points, and a value table on it.
struct Fixture {
    std::int32_t nk = 30;
    Model model = testing::model_with_nk(ModelVariant::WithLabor, nk);
    const ShockChain& chain = model.chain;
    CapitalGrid& grid = model.grid;
    Table value;

    explicit Fixture(double slope) {
        value = make_table(nk, calibration.nz);
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t s = 1; s <= calibration.nz; ++s) value(i, s) = slope * i + 0.001 * s;
    }

    // The refinement's objective at next-period capital x inside rows lo..lo+n-1.
    double objective(std::int32_t lo, std::int32_t n, std::int32_t j, double k, double z, double x) const {
        std::vector<double> vx(static_cast<std::size_t>(calibration.nz));
        interpolate_value_columns(grid.points.data() + (lo - 1), value, lo, n, x, vx.data());
        const double labor = solve_labor(model, x, k, z);
        double c = consumption_with_labor(model, k, z, labor, x);
        if (c < 0.0) c = consumption_floor;
        double sum = 0.0;
        for (std::int32_t s = 1; s <= calibration.nz; ++s) sum = sum + chain.transition(j, s) * vx[s - 1];
        return period_payoff_labor(model, c, labor) + calibration.beta * sum;
    }
};

// The bracket sequence for an objective that rises (rising) or falls with
// capital: a trial improves exactly when it lies strictly on the better side
// of the best point, so a trial equal to the best point does not.
struct Walk {
    double a, b, p, x, last_trial;
    bool moved;  // whether any trial improved
};

Walk walk(const double* grid, std::int32_t l, std::int32_t nk, bool rising) {
    const std::int32_t lo = std::max(l - 2, 1);
    const std::int32_t hi = std::min(l, nk);
    Walk w{grid[lo - 1], grid[hi - 1], grid[std::max(l - 1, 1) - 1], 0.0, 0.0, false};
    w.x = w.a + section_weight_high * (w.b - w.a);
    do {
        w.last_trial = w.x;
        if (rising ? w.x > w.p : w.x < w.p) {
            (w.x < w.p ? w.b : w.a) = w.p;
            w.p = w.x;
            w.moved = true;
        } else {
            (w.x < w.p ? w.a : w.b) = w.x;
        }
        w.x = w.a + section_weight_high * (w.b - w.a);
    } while (!(std::fabs(w.b - w.a) < bracket_tolerance));
    return w;
}

struct RefineCase {
    const char* name;
    double slope;  // of the value table along capital
    std::int32_t l, j;
    std::int32_t i;  // current capital's grid index: the starting point must be affordable
};

TEST(RefineChoiceLabor, ReturnsNextTrialLastEvaluatedLaborAndBestValue) {
    const RefineCase cases[] = {
        {"rising", 1000.0, 15, 21, 15},
        // The second trial equals the best point: no improvement, upper end.
        {"rising, l = 2", 1000.0, 2, 5, 15},
        {"falling", -1000.0, 15, 21, 15},
        {"falling, l = nk", -1000.0, 30, 40, 30},
        // Nothing below grid(1) to move to: the best point never changes.
        {"falling, l = 2", -1000.0, 2, 21, 3},
    };
    for (const RefineCase& c : cases) {
        const Fixture f(c.slope);
        const Model& model = f.model;
        const double* grid = f.grid.points.data();
        const double k = grid[c.i - 1];
        const double z = f.chain.z[c.j - 1];
        const RefinedChoiceLabor r = refine_choice_labor(model, c.l, c.j, k, f.value);
        const Walk w = walk(grid, c.l, f.nk, c.slope > 0);

        EXPECT_EQ(r.k_next, w.x) << c.name;
        EXPECT_NE(r.k_next, w.last_trial) << c.name;
        EXPECT_EQ(r.labor, solve_labor(model, w.last_trial, k, z)) << c.name;
        EXPECT_LT(std::fabs(r.k_next - w.p), 1e-6) << c.name;
        const std::int32_t lo = std::max(c.l - 2, 1);
        const std::int32_t n = std::min(c.l, f.nk) - lo + 1;
        if (w.moved) {
            EXPECT_EQ(r.value, f.objective(lo, n, c.j, k, z, w.p)) << c.name;
        } else {
            // The starting grid point stays the best: its value as the grid
            // search computes it, while the labor is that of a trial point.
            const std::int32_t m = std::max(c.l - 1, 1);
            const double start = grid[m - 1];
            const double labor = solve_labor(model, start, k, z);
            double sum = 0.0;
            for (std::int32_t s = 1; s <= calibration.nz; ++s) sum = sum + f.chain.transition(c.j, s) * f.value(m, s);
            EXPECT_EQ(r.value, period_payoff_labor(model, consumption_with_labor(model, k, z, labor, start), labor) +
                                   calibration.beta * sum)
                << c.name;
            EXPECT_NE(r.labor, labor) << c.name;
        }
    }
}

TEST(RefineChoiceLabor, FindsTheMaximumOfAConcaveObjectiveBetweenGridPoints) {
    // Value rising with capital at a falling rate: the best next-period capital
    // lies between grid points, and the refinement beats both neighbours.
    Fixture f(0.0);
    for (std::int32_t i = 1; i <= f.nk; ++i)
        for (std::int32_t s = 1; s <= calibration.nz; ++s) f.value(i, s) = -std::pow(f.grid.points[i - 1], -1.0);
    const Model& model = f.model;
    const double* grid = f.grid.points.data();
    const double k = grid[14];
    const std::int32_t j = 21;
    const double z = f.chain.z[j - 1];  // 0: the middle state
    // The grid search's stop: the first grid index whose value does not exceed its predecessor's.
    std::int32_t l = 2;
    auto grid_value = [&](std::int32_t i) { return f.objective(std::max(i - 1, 1), 2, j, k, z, grid[i - 1]); };
    while (l < f.nk && grid_value(l) > grid_value(l - 1)) ++l;
    ASSERT_GT(l, 2);
    ASSERT_LT(l, f.nk);
    const RefinedChoiceLabor r = refine_choice_labor(model, l, j, k, f.value);
    EXPECT_GT(r.value, grid_value(l - 1));
    EXPECT_GT(r.k_next, grid[l - 3]);
    EXPECT_LT(r.k_next, grid[l - 1]);
    EXPECT_NEAR(r.labor, solve_labor(model, r.k_next, k, z), 1e-6);
}

}  // namespace
}  // namespace growth

namespace growth {
namespace {

// A grid point that is not a number makes every trial point not a number: the
// bracket could never narrow, so the search must end by itself.
TEST(RefineChoiceLabor, EndsOnANonFiniteBracket) {
    Fixture f(0.01);
    f.grid.points[8] = std::nan("");  // the lower end of the bracket of l = 11
    alarm(20);                        // a search that never ends kills the test
    const RefinedChoiceLabor r = refine_choice_labor(f.model, 11, 21, f.grid.points[14], f.value);
    alarm(0);
    EXPECT_TRUE(std::isnan(r.k_next));
}

}  // namespace
}  // namespace growth
