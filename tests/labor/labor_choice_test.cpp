// The labor solver's stopping and clipping rules, its first-order condition,
// the many-problem form, and inputs that would otherwise never end the loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/solver_error.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"
#include "tests/nolabor/time_limit.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth {
namespace {

constexpr double k_ss = steady_state_labor.k_ss;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Marginal rate of substitution less the marginal product of labor, relative.
double condition_gap(double k_next, double k, double z, double l) {
    const double c = consumption_with_labor(model, k, z, l, k_next);
    const double mrs = (derived::one_minus_theta / calibration.theta) * c / (1.0 - l);
    const double mpl =
        std::exp(z) * derived::one_minus_alpha * std::pow(k, calibration.alpha) * std::pow(l, derived::minus_alpha);
    return (mrs - mpl) / mpl;
}

struct LaborCase {
    const char* name;
    double k_next, k, z;
};

TEST(SolveLabor, StopsOnSinglePrecisionBoundsAndClipsToDoubleOnes) {
    // The first Newton step from 0.3 lands at 0.949999994: above the
    // single-precision bound, so the loop stops, but not above 0.95, so it stays.
    const double early = solve_labor(model, 27.666142001145687, k_ss, 0.0);
    EXPECT_GT(early, double(0.95f));
    EXPECT_LT(early, 0.95);

    // A first step above 0.95 (or below 0.01) ends the loop far from any root.
    EXPECT_EQ(solve_labor(model, 100.0, k_ss, 0.0), 0.95);
    EXPECT_EQ(solve_labor(model, -100.0, k_ss, 0.0), 0.01);
}

TEST(SolveLabor, ClipRaisesIteratesBetweenTheBoundsAndKeepsTheGapAtTheTop) {
    struct ClipCase {
        double t, expected;
    };
    // A root converged to in [0.009999999776482582, 0.01) passes the loop's
    // bound and is raised here; one in (0.949999988079071, 0.95] is kept.
    const ClipCase cases[] = {
        {0.0099999999, 0.01}, {double(0.01f), 0.01}, {0.005, 0.01},   {0.9499999999, 0.9499999999},
        {0.95, 0.95},         {0.96, 0.95},          {0.3105, 0.3105}};
    for (const ClipCase& c : cases) EXPECT_EQ(clip_labor(c.t), c.expected) << c.t;
}

TEST(SolveLabor, ConvergedLaborSatisfiesTheIntratemporalCondition) {
    const LaborCase cases[] = {
        {"steady state", k_ss, k_ss, 0.0},
        {"low capital, bad shock", 0.75 * k_ss, 0.75 * k_ss, -0.067},
        {"high capital, good shock", 1.25 * k_ss, 1.25 * k_ss, 0.067},
        {"saving", 1.1 * k_ss, k_ss, 0.0},
    };
    alarm(20);  // Newton's method with a slipped derivative may never stop
    for (const LaborCase& c : cases) {
        const double l = solve_labor(model, c.k_next, c.k, c.z);
        EXPECT_GT(l, 0.01) << c.name;
        EXPECT_LT(l, 0.95) << c.name;
        EXPECT_LT(std::fabs(condition_gap(c.k_next, c.k, c.z, l)), 1e-9) << c.name;
    }
    EXPECT_NEAR(solve_labor(model, k_ss, k_ss, 0.0), steady_state_labor.l_ss, 1e-9);
    alarm(0);
}

// The roots of the first-order condition H l^-alpha (1 - l) = c(l), worked out
// in 40-digit arithmetic (mpmath) on the widened parameters. Newton's steps
// end below 1e-7, where the quadratic convergence has left an error far below
// 1e-13; a wrong derivative or a slipped term of the condition leaves more.
TEST(SolveLabor, ConvergedLaborIsTheRootWorkedOutInFortyDigits) {
    const struct {
        LaborCase problem;
        double root;
    } cases[] = {
        {{"steady state", k_ss, k_ss, 0.0}, 0.31053710615727454761},
        {{"low capital, bad shock", 0.75 * k_ss, 0.75 * k_ss, -0.067}, 0.30399534538937191604},
        {{"high capital, good shock", 1.25 * k_ss, 1.25 * k_ss, 0.067}, 0.31511333821464788423},
        {{"saving", 1.1 * k_ss, k_ss, 0.0}, 0.78667482585138003879},
        {{"saving, bad shock", 20.0, 18.0, -0.05}, 0.77796913036791613709},
        {{"dissaving, good shock", 28.0, 28.9, 0.06}, 0.21660559412511884979},
    };
    alarm(20);
    for (const auto& c : cases)
        EXPECT_NEAR(solve_labor(model, c.problem.k_next, c.problem.k, c.problem.z), c.root, 1e-13) << c.problem.name;
    alarm(0);
}

TEST(SolveLabor, NonFiniteOrNonPositiveCapitalEndsTheLoop) {
    alarm(20);  // a loop that never ends kills the test
    const LaborCase not_a_number[] = {
        {"capital not a number", k_ss, nan, 0.0},      {"shock not a number", k_ss, k_ss, nan},
        {"next capital not a number", nan, k_ss, 0.0}, {"negative capital", k_ss, -1.0, 0.0},
        {"no capital and no saving", 0.0, 0.0, 0.0},
    };
    for (const LaborCase& c : not_a_number) EXPECT_TRUE(std::isnan(solve_labor(model, c.k_next, c.k, c.z))) << c.name;
    // Infinite steps leave the bounds and are clipped like any other.
    EXPECT_EQ(solve_labor(model, inf, k_ss, 0.0), 0.95);
    EXPECT_EQ(solve_labor(model, -inf, k_ss, 0.0), 0.01);
    alarm(0);
}

TEST(SolveLabor, ManyProblemsAtOnceGiveEachProblemsOwnResult) {
    alarm(20);
    const std::vector<LaborCase> cases = {
        {"a", k_ss, k_ss, 0.0},   {"b", 27.666142001145687, k_ss, 0.0},
        {"c", 100.0, k_ss, 0.0},  {"d", -100.0, k_ss, 0.0},
        {"e", 20.0, 18.0, -0.05}, {"f", k_ss, nan, 0.0},
        {"g", 28.0, 28.9, 0.06},  {"h", 17.5, 17.4, 0.0},
    };
    std::vector<LaborCondition> conditions;
    for (const LaborCase& c : cases) conditions.push_back(labor_condition(model, c.k, c.z));
    for (int count = 1; count <= labor_lanes; ++count) {
        double k_next[labor_lanes];
        const LaborCondition* q[labor_lanes];
        double labor[labor_lanes];
        for (int r = 0; r < count; ++r) {
            k_next[r] = cases[r].k_next;
            q[r] = &conditions[r];
        }
        solve_labor_many(model, k_next, q, count, labor);
        for (int r = 0; r < count; ++r) {
            const double single = solve_labor(model, cases[r].k_next, cases[r].k, cases[r].z);
            if (std::isnan(single))
                EXPECT_TRUE(std::isnan(labor[r])) << cases[r].name;
            else
                EXPECT_EQ(labor[r], single) << cases[r].name << " among " << count;
        }
    }
    alarm(0);
}

// A Newton tolerance below the spacing of labor near its root (1e-16 against
// 5.6e-17 at 0.3 and 1.1e-16 above 0.5) can never be met by steps that
// wander between neighbouring doubles: the solve, one or many at a time, ends
// after newton_step_limit steps as a loop that cannot converge, never hangs.
TEST(SolveLabor, ATolerancePastTheRoundingEndsAsNotConverged) {
    Model fine = model;
    fine.calibration.newton_tolerance = 1e-16;
    const int status = testing::not_converged_status(
        30, "labor choice stopped without converging after 100 steps", [&](testing::NotConvergedCount& count) {
            for (double k_next = 17.5; k_next < 29.0; k_next += 0.7) {
                count.attempt([&] { solve_labor(fine, k_next, k_ss, 0.02); });
                count.attempt([&] {
                    const LaborCondition q = labor_condition(fine, k_ss, 0.02);
                    const LaborCondition* conditions[2] = {&q, &q};
                    const double both[2] = {k_next, k_next};
                    double labor[2];
                    solve_labor_many(fine, both, conditions, 2, labor);
                });
            }
        });
    EXPECT_EQ(status, 2);
}

// The Newton steps from l0 to the stop on the labor condition
// F(l) = (1-l) h l^-alpha + k' - exp(z) k^alpha l^(1-alpha) - (1-delta) k,
// written from the condition, for counting only.
int newton_steps(const Model& m, double l0, double k_next, double k, double z) {
    const double alpha = m.calibration.alpha;
    const double scale = std::exp(z) * std::pow(k, alpha);
    const double h = m.derived.labor_c1 * scale;
    double l = l0;
    for (int steps = 1; steps < 100; ++steps) {
        const double residual = (1.0 - l) * h * std::pow(l, -alpha) + k_next - scale * std::pow(l, 1.0 - alpha) -
                                m.derived.one_minus_delta * k;
        const double slope = -h * std::pow(l, -alpha) - alpha * h * (1.0 - l) * std::pow(l, -alpha - 1.0) -
                             (1.0 - alpha) * scale * std::pow(l, -alpha);
        const double t = l - residual / slope;
        if (t < double(0.01f) || t > double(0.95f) || std::fabs(t - l) < m.calibration.newton_tolerance) return steps;
        l = t;
    }
    return 100;
}

// At theta 0.5 the steady-state labor is 0.448: the model's start lies nearer
// to it than 0.3 does, ends at the same labor within the Newton tolerance and
// gets there in fewer steps on average.
TEST(SolveLabor, CalibrationsStartNearTheirLaborAndEndWhereAStartAtPointThreeDoes) {
    Calibration c = calibration;
    c.theta = 0.5;
    c.nk = 20;
    const Model moved = build_model(c, ModelVariant::WithLabor);
    Model fixed = moved;
    fixed.labor_start =
        LaborStart{0.3, std::pow(0.3, moved.derived.one_minus_alpha), std::pow(0.3, moved.derived.minus_alpha),
                   std::pow(0.3, moved.derived.minus_one_minus_alpha)};
    const double ks = moved.steady_state.k_ss;
    const LaborCase cases[] = {
        {"steady state", ks, ks, 0.0},
        {"low capital, bad shock", 0.75 * ks, 0.75 * ks, -0.067},
        {"high capital, good shock", 1.25 * ks, 1.25 * ks, 0.067},
        {"saving", 1.05 * ks, ks, 0.0},
        {"dissaving, good shock", 0.95 * ks, ks, 0.03},
        {"saving at low capital, bad shock", 0.8 * ks, 0.75 * ks, -0.067},
    };
    alarm(20);
    EXPECT_GT(moved.labor_start.labor, 0.3);
    EXPECT_LT(moved.labor_start.labor, moved.steady_state.l_ss);
    EXPECT_NEAR(solve_labor(moved, ks, ks, 0.0), moved.steady_state.l_ss, 1e-9);
    int steps_moved = 0;
    int steps_fixed = 0;
    for (const LaborCase& k : cases) {
        const double from_start = solve_labor(moved, k.k_next, k.k, k.z);
        const double from_fixed = solve_labor(fixed, k.k_next, k.k, k.z);
        EXPECT_GT(from_start, 0.01) << k.name;
        EXPECT_LT(from_start, 0.95) << k.name;
        EXPECT_NEAR(from_start, from_fixed, c.newton_tolerance) << k.name;
        steps_moved += newton_steps(moved, moved.labor_start.labor, k.k_next, k.k, k.z);
        steps_fixed += newton_steps(moved, 0.3, k.k_next, k.k, k.z);
    }
    EXPECT_LE(steps_moved, steps_fixed);
    alarm(0);
}

}  // namespace
}  // namespace growth
