/*
 * Tests the Newton solve for the capital whose output plus undepreciated part pays for given
 * consumption and next-period capital. solve_capital_labor takes the plain inputs and hands the
 * root back through a reference; solve_capital_labor_from takes powers and exponentials worked out
 * beforehand, returns the root and reports halvings, and must match the first bit for bit. The
 * tests check the budget at the root, then inputs without a usable root, steps that would leave
 * the positive capitals, and a tolerance that rounding cannot meet.
 */
#include "apps/egm_labor/solve_capital_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/calibration.hpp"
#include "common/solver_error.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"
#include "tests/nolabor/time_limit.hpp"
#include "tests/support/test_model.hpp"

namespace {
// Shared by the tests as a const reference; one that needs other settings copies it or builds its
// own model.
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth::egm_labor {
namespace {

// The budget's resource side, written out independently of the solver. It uses the baseline
// calibration, so the full-depreciation test below computes its own output instead.
double resources(double k, double z, double l) {
    return std::exp(z) * std::pow(k, calibration.alpha) * std::pow(l, derived::one_minus_alpha) +
           derived::one_minus_delta * k;
}

TEST(SolveCapitalLabor, FindsTheCapitalThatAffordsTheChoice) {
    const struct {
        double z, l, c, k_next;
    } cases[] = {{0.0, 0.31, 1.2, 23.0}, {-0.06, 0.4, 0.9, 17.5}, {0.06, 0.25, 1.6, 28.8}, {0.0, 0.9, 0.1, 20.0}};
    for (const auto& c : cases) {
        double k = 0.0;
        solve_capital_labor(model, k, c.z, c.l, c.c, c.k_next);
        // Checks the budget rather than the capital, since the root is not known beforehand. In
        // the first case both sides must agree at 1.2 + 23.0 = 24.2.
        EXPECT_NEAR(resources(k, c.z, c.l), c.c + c.k_next, 1e-10) << c.k_next;
    }
}

TEST(SolveCapitalLabor, PrecomputedFactorsGiveTheSameBits) {
    for (double z : {-0.067, 0.0, 0.031}) {
        for (double k_next : {17.4, 23.14, 28.9}) {
            for (double c : {0.5, 1.1, 1.7}) {
                // Labor varies with consumption, from 0.25 at c = 0.5 to 0.37 at c = 1.7, so the
                // labor power differs between the choices.
                const double l = 0.2 + 0.1 * c;
                double literal = 0.0;
                solve_capital_labor(model, literal, z, l, c, k_next);
                const double e = std::exp(z);
                std::int32_t halvings = 0;
                // The last two powers are taken at k_next, where the solve starts. The factors are
                // all plain doubles, so swapping two of them would still compile and show up just
                // as different bits.
                const double fast = solve_capital_labor_from(
                    model, e, calibration.alpha * e, std::pow(l, derived::one_minus_alpha), c, k_next,
                    std::pow(k_next, calibration.alpha), std::pow(k_next, derived::alpha_minus_one), halvings);
                EXPECT_TRUE(fixtures::same_bits(fast, literal)) << z << " " << k_next << " " << c;
                // On these ordinary choices no Newton step needs to be cut back.
                EXPECT_EQ(halvings, 0);
            }
        }
    }
}

TEST(SolveCapitalLabor, NonFiniteOrImpossibleInputsEndTheIteration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last case needs resources of -40 + 1 = -39, which no positive capital gives, so there is
    // no root to find.
    const struct {
        const char* name;
        double z, l, c, k_next;
    } cases[] = {
        {"consumption not a number", 0.0, 0.3, nan, 23.0}, {"labor not a number", 0.0, nan, 1.0, 23.0},
        {"infinite consumption", 0.0, 0.3, inf, 23.0},     {"infinite capital", 0.0, 0.3, 1.0, inf},
        {"negative capital", 0.0, 0.3, 1.0, -5.0},         {"consumption beyond any capital", 0.0, 0.3, -40.0, 1.0},
    };
    for (const auto& c : cases) {
        // What counts here is that both forms return at all. Comparisons with a NaN are false, so
        // a loop that waits for a small step could otherwise run on without end.
        EXPECT_TRUE(fixtures::finishes_within(20, [&] {
            double k = 0.0;
            solve_capital_labor(model, k, c.z, c.l, c.c, c.k_next);
            const double e = std::exp(c.z);
            std::int32_t halvings = 0;
            solve_capital_labor_from(model, e, calibration.alpha * e, std::pow(c.l, derived::one_minus_alpha), c.c,
                                     c.k_next, std::pow(c.k_next, calibration.alpha),
                                     std::pow(c.k_next, derived::alpha_minus_one), halvings);
        })) << c.name;
    }
    // A NaN input has to show in the result, not turn into a plausible capital.
    double k = 0.0;
    solve_capital_labor(model, k, 0.0, 0.3, nan, 23.0);
    EXPECT_TRUE(std::isnan(k));
}

// With full depreciation and a small steady state, the capital that affords
// the grid's lowest points lies far below them, and a Newton step from the
// grid point lands below zero. It is kept inside the bracket (0, k_next), and
// both forms end at the root with the same bits.
TEST(SolveCapitalLabor, AStepThatWouldLeaveThePositiveCapitalsIsKeptInItsBracket) {
    Calibration full = calibration;
    full.delta = 1.0;
    // Built from the changed calibration, so that the model's derived factors follow from it. With
    // delta at 1 the term linear in capital vanishes and output alone pays for the choice.
    const growth::Model depreciating = build_model(full, ModelVariant::WithLabor);
    // Output is concave in capital, so the tangent at k_next overshoots a distant root. The first
    // step lands at k_next * (1 - (1 - (root / k_next)^alpha) / alpha), which is negative once
    // (root / k_next)^alpha falls below 1 - alpha.
    const struct {
        double root, z, l, k_next;
    } cases[] = {{0.05, 0.0, 0.3, 1.0}, {0.02, 0.04, 0.35, 0.6}, {0.001, -0.02, 0.25, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "root " << c.root << " from " << c.k_next);
        // Works backwards from the chosen root: consumption is set so that consumption plus k_next
        // equals the output at that root, which makes the answer known in advance.
        const double afforded = std::exp(c.z) * std::pow(c.root, full.alpha) * std::pow(c.l, 1.0 - full.alpha);
        const double consumption = afforded - c.k_next;  // negative: saving more than the output
        double k = 0.0;
        EXPECT_GE(solve_capital_labor(depreciating, k, c.z, c.l, consumption, c.k_next), 1);
        // The tolerance is relative because the roots are small: for 0.001 it is 1e-12.
        EXPECT_NEAR(k, c.root, 1e-9 * c.root);
        const double e = std::exp(c.z);
        std::int32_t halvings = 0;
        const double fast = solve_capital_labor_from(
            depreciating, e, full.alpha * e, std::pow(c.l, depreciating.derived.one_minus_alpha), consumption, c.k_next,
            std::pow(c.k_next, full.alpha), std::pow(c.k_next, depreciating.derived.alpha_minus_one), halvings);
        EXPECT_TRUE(fixtures::same_bits(fast, k));
        // Shows that the bracket really came into play; without it the case could pass by plain
        // Newton steps.
        EXPECT_GE(halvings, 1);
    }
}

// A Newton tolerance below the spacing of the iterates near the root can
// never be met by their steps: the solve ends after newton_step_limit steps
// with a named failure instead of running for ever.
TEST(SolveCapitalLabor, ATolerancePastTheRoundingEndsAsNotConverged) {
    growth::Model fine = model;
    // Doubles between 16 and 32 lie about 3.6e-15 apart, so any step that moves such an iterate at
    // all is far larger than this tolerance.
    fine.calibration.newton_tolerance = 1e-16;
    const int status = testing::not_converged_status(
        30, "endogenous capital stopped without converging after 100 steps", [&](testing::NotConvergedCount& count) {
            // Whether a solve keeps stepping around its root depends on the rounding of its own
            // numbers, so many choices are tried: 89 capitals times 3 consumptions, 267 in all.
            for (double k_next = 17.5; k_next < 29.0; k_next += 0.13)
                for (const double c : {0.7, 1.1, 1.6})
                    count.attempt([&] {
                        double k = 0.0;
                        solve_capital_labor(fine, k, 0.01, 0.3, c, k_next);
                    });
        });
    EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace growth::egm_labor
