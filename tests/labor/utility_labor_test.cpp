// Consumption and the scaled period payoff of the model with labor against
// values worked out in 40-digit arithmetic (mpmath) on the widened parameters:
// every solver of the model and its literal form share these two formulas, so
// a slip in one (the leisure exponent theta for 1-theta, a missing
// depreciation) passes every fast-against-literal comparison. And the order of
// the reciprocal form at tau = 2, which the Bellman step with labor once wrote
// the other way round.
#include "labor/utility_labor.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/support/test_model.hpp"

namespace growth {
namespace {

const Model& model = testing::baseline_model(ModelVariant::WithLabor);

constexpr double k_ss = 23.14084572607978;
constexpr double l_ss = 0.3105371061572746;

TEST(PeriodPayoffLabor, ConsumptionIsOutputPlusUndepreciatedCapitalLessSaving) {
    const Model& model = testing::baseline_model(ModelVariant::WithLabor);
    const struct {
        double k, z, labor, k_next, consumption;
    } cases[] = {
        {k_ss, 0.0, l_ss, k_ss, 1.2883257163034910396},
        {17.355634294559835, -0.067, 0.3, 17.0, 1.4376329285050602847},
        {28.92605715759973, 0.067, 0.35, 29.5, 1.0471414286077334288},
    };
    // The undepreciated capital (about 23) cancels against the saving: a few
    // units in its last place.
    for (const auto& c : cases)
        EXPECT_NEAR(consumption_with_labor(model, c.k, c.z, c.labor, c.k_next), c.consumption, 2e-14) << c.k;
}

TEST(PeriodPayoffLabor, PayoffIsOneMinusBetaTimesTheUtility) {
    const Model& model = testing::baseline_model(ModelVariant::WithLabor);
    const struct {
        double c, labor, payoff;
    } cases[] = {
        {1.2883293, l_ss, -0.012066772385003700826},
        {0.5, 0.9, -0.05854649993727927118},
        {2.0, 0.01, -0.0081728228837992901674},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(period_payoff_labor(model, c.c, c.labor), c.payoff, 1e-15 * -c.payoff) << c.c << ", " << c.labor;
}

// At tau = 2 the payoff is -((1-beta) (1/kernel)); the Bellman step with labor
// had (1/kernel) (1-beta) (1/(1-tau)). The same double wherever a payoff is
// taken (consumption above 0, labor within the solver's bounds), from
// consumption that underflows the kernel to consumption that overflows it.
TEST(PeriodPayoffLabor, TheReciprocalFormIsTheSameDoubleInEitherOrder) {
    const Model& model = testing::baseline_model(ModelVariant::WithLabor);
    const Derived& d = model.derived;
    ASSERT_EQ(d.utility, UtilityForm::TauTwo);
    for (const double c : {4.9e-324, 1e-310, 1e-300, 0.5, 1.2883293, 7.0, 1e300,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()})
        for (const double labor : {0.01, l_ss, 0.5, 0.95}) {
            const double kernel = std::pow(c, model.calibration.theta) * std::pow(1.0 - labor, d.one_minus_theta);
            const double other_order = (1.0 / kernel) * d.one_minus_beta * d.inv_one_minus_tau;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(period_payoff_labor(model, c, labor)),
                      std::bit_cast<std::uint64_t>(other_order))
                << c << ", " << labor;
        }
}

}  // namespace
}  // namespace growth
