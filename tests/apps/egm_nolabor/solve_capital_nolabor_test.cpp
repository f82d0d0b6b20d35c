/*
 * Tests the solver that recovers capital from an amount of resources, given the state z and a
 * starting guess. Amounts are mostly built with resources_nolabor from a known capital, so the
 * right answer is known beforehand. The last test feeds in bad numbers and asks only that the
 * solver returns in time with a result that is not finite.
 */
#include "apps/egm_nolabor/solve_capital_nolabor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/calibration.hpp"
#include "nolabor/resources_nolabor.hpp"
#include "tests/nolabor/time_limit.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::NoLabor);
}  // namespace

namespace growth::egm_nolabor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The first Newton residual at k for the amount `amount`.
double residual(double amount, double z, double k) {
    // The two terms come off the amount one at a time, so rounding can leave a tiny remainder even
    // for an amount that resources_nolabor gave for this k.
    return amount - std::exp(z) * std::pow(k, calibration.alpha) - derived::one_minus_delta * k;
}

TEST(SolveCapitalNolabor, AmountEqualToTheStartsResourcesReturnsTheStart) {
    // Starts whose resources, as rounded, give a first residual of exactly 0.
    std::int32_t found = 0;
    for (double k = 55.0; k < 95.0; k += 0.37) {
        for (const double z : {-0.05, 0.0, 0.031}) {
            const double amount = resources_nolabor(model, k, z);
            if (residual(amount, z, k) != 0.0) continue;
            ++found;
            double k_out = -1.0;
            solve_capital_nolabor(model, k_out, amount, z, k);
            EXPECT_EQ(k_out, k) << k << ", " << z;
        }
    }
    // Starts with a nonzero residual were skipped, so this count keeps the test from passing with
    // next to nothing checked.
    EXPECT_GT(found, 10);
}

TEST(SolveCapitalNolabor, FindsTheCapitalOfAnAmount) {
    for (const double k_true : {56.0, 60.5, 74.51877816611028, 88.25, 93.1}) {
        for (const double z : {-0.0672, 0.0, 0.0672}) {
            for (const double start : {55.9, 74.5, 93.1}) {
                const double amount = resources_nolabor(model, k_true, z);
                double k_out = 0.0;
                solve_capital_nolabor(model, k_out, amount, z, start);
                EXPECT_NEAR(k_out, k_true, 1e-9) << k_true << ", " << z << ", from " << start;
            }
        }
    }
}

TEST(SolveCapitalNolabor, EndsOnNonFiniteInputs) {
    struct Case {
        const char* name;
        double amount, z, start;
    };
    const std::vector<Case> cases = {
        {"an amount that is not a number", nan, 0.0, 70.0}, {"an infinite amount", inf, 0.0, 70.0},
        {"a start that is not a number", 80.0, 0.0, nan},   {"a negative start", 80.0, 0.0, -5.0},
        {"a state that is not a number", 80.0, nan, 70.0},
    };
    for (const Case& c : cases) {
        const int status = testing::status_within(10, [&] {
            double k_out = 0.0;
            solve_capital_nolabor(model, k_out, c.amount, c.z, c.start);
            // Comparisons with NaN are false, so a loop waiting for a small step might not end,
            // hence the time limit. An untouched k_out is still 0.0, which is finite and fails.
            return std::isfinite(k_out) ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << c.name;
    }
}

}  // namespace
}  // namespace growth::egm_nolabor
