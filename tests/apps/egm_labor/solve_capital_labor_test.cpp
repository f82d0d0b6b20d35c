/*
 * Checks the solver that finds current capital from a shock, labor, consumption and next-period
 * capital. Its answer is put back into the resource equation, written out separately here, and
 * must pay for the choice. A second entry point, which takes the powers and exponentials
 * ready-made, must return the same bits as the plain one. Both must also come to an end on inputs
 * that have no finite solution.
 */
#include "apps/egm_labor/solve_capital_labor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/calibration.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth::egm_labor {
namespace {

// Output, exp(z) * k^alpha * l^(1 - alpha), plus the capital left after depreciation.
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
        // The first case spends 1.2 + 23.0, so the capital found must give resources of 24.2 to
        // within 1e-10.
        EXPECT_NEAR(resources(k, c.z, c.l), c.c + c.k_next, 1e-10) << c.k_next;
    }
}

TEST(SolveCapitalLabor, PrecomputedFactorsGiveTheSameBits) {
    for (double z : {-0.067, 0.0, 0.031}) {
        for (double k_next : {17.4, 23.14, 28.9}) {
            for (double c : {0.5, 1.1, 1.7}) {
                const double l = 0.2 + 0.1 * c;
                double literal = 0.0;
                solve_capital_labor(model, literal, z, l, c, k_next);
                const double e = std::exp(z);
                // Bit equality depends on how the factors are formed as well as on the solver:
                // alpha multiplies the already rounded exp(z), and both powers of k_next come from
                // std::pow.
                const double fast = solve_capital_labor_from(
                    model, e, calibration.alpha * e, std::pow(l, derived::one_minus_alpha), c, k_next,
                    std::pow(k_next, calibration.alpha), std::pow(k_next, derived::alpha_minus_one));
                EXPECT_TRUE(fixtures::same_bits(fast, literal)) << z << " " << k_next << " " << c;
            }
        }
    }
}

TEST(SolveCapitalLabor, NonFiniteOrImpossibleInputsEndTheIteration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double z, l, c, k_next;
    } cases[] = {
        {"consumption not a number", 0.0, 0.3, nan, 23.0}, {"labor not a number", 0.0, nan, 1.0, 23.0},
        {"infinite consumption", 0.0, 0.3, inf, 23.0},     {"infinite capital", 0.0, 0.3, 1.0, inf},
        {"negative capital", 0.0, 0.3, 1.0, -5.0},         {"consumption beyond any capital", 0.0, 0.3, -40.0, 1.0},
    };
    for (const auto& c : cases) {
        // Within the lambda only termination matters, so the results of both solvers are dropped.
        // For a k_next of -5.0 the ready-made powers are themselves NaN, since std::pow gives NaN
        // for a negative base and a non-integer exponent.
        EXPECT_TRUE(fixtures::finishes_within(20, [&] {
            double k = 0.0;
            solve_capital_labor(model, k, c.z, c.l, c.c, c.k_next);
            const double e = std::exp(c.z);
            solve_capital_labor_from(model, e, calibration.alpha * e, std::pow(c.l, derived::one_minus_alpha), c.c,
                                     c.k_next, std::pow(c.k_next, calibration.alpha),
                                     std::pow(c.k_next, derived::alpha_minus_one));
        })) << c.name;
    }
    // Ending is not enough here: a NaN in consumption must show in the capital returned, where a
    // caller can detect it, and not turn into a plausible number.
    double k = 0.0;
    solve_capital_labor(model, k, 0.0, 0.3, nan, 23.0);
    EXPECT_TRUE(std::isnan(k));
}

}  // namespace
}  // namespace growth::egm_labor
