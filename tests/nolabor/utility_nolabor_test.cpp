#include "nolabor/utility_nolabor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/calibration.hpp"
#include "tests/support/test_model.hpp"

namespace growth {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Model model_with_tau(double tau) {
    Calibration c = calibration;
    c.tau = tau;
    return build_model(c, ModelVariant::NoLabor);
}

// The consumption an endogenous point takes from its slope.
double consumption(const Model& m, double slope) {
    return std::pow(slope, m.derived.minus_inv_tau);
}

bool same_value(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// A positive finite slope: c times the slope for c^(1-tau), of the second
// power's sign and within a few units in the last place of it, and of the
// rounding of -1/tau that c carries, |ln slope| units (with tau below 1, c of
// the extreme slopes overflows or underflows: the power's infinity or 0).
TEST(UtilityAtSlope, ProductOfConsumptionAndSlopeAtOtherTau) {
    for (const double tau : {1.5, 3.0, 0.5, 0.2}) {
        const Model m = model_with_tau(tau);
        for (const double slope : {1e-300, 0.013, 0.25, 1.0, 3.7, 1e5, 1e300}) {
            SCOPED_TRACE(::testing::Message() << "tau " << tau << ", slope " << slope);
            const double c = consumption(m, slope);
            const double power = utility_nolabor(m, c);
            const double u = utility_at_slope(m, c, slope);
            const double units = 4.0 + std::fabs(std::log(slope));
            if (std::isfinite(power))
                EXPECT_NEAR(u, power, units * std::numeric_limits<double>::epsilon() * std::fabs(power));
            else
                EXPECT_EQ(u, power);
            EXPECT_EQ(std::signbit(u), std::signbit(power));
        }
    }
}

// Where the product would part from the power beyond rounding, the power's
// value: its limits where the slope is 0 or infinite (not 0 * infinity), and
// no number or the power's sign where it is negative.
TEST(UtilityAtSlope, SlopesThatAreNotPositiveAndFiniteTakeThePower) {
    struct Case {
        const char* name;
        double tau;
        double slope;
        double utility;
    };
    const std::vector<Case> cases = {
        {"flat, tau 1.5", 1.5, 0.0, -0.0},
        {"flat, tau 3", 3.0, 0.0, -0.0},
        {"flat, tau 0.5", 0.5, 0.0, inf},
        {"flat from above, tau 1.5", 1.5, -0.0, -0.0},
        {"flat from above, -1/tau odd", 1.0 / 3.0, -0.0, inf},
        {"infinite, tau 1.5", 1.5, inf, -inf},
        {"infinite, tau 0.5", 0.5, inf, 0.0},
        {"falling, tau 1.5", 1.5, -0.5, nan},
        {"falling, -1/tau even", 0.5, -0.25, 8.0},  // c = 16; the product: -8
        {"falling, -1/tau odd", 0.2, -0.5, nan},    // c = -32; the product: 20
        {"not a number", 3.0, nan, nan},
    };
    for (const Case& k : cases) {
        const Model m = model_with_tau(k.tau);
        const double c = consumption(m, k.slope);
        const double u = utility_at_slope(m, c, k.slope);
        EXPECT_TRUE(same_value(u, k.utility)) << k.name << ": " << u;
        EXPECT_TRUE(same_value(u, utility_nolabor(m, c))) << k.name << ": " << u;
    }
}

// tau = 2 and tau = 1 keep their forms (a reciprocal, a logarithm) at every slope.
TEST(UtilityAtSlope, TauTwoAndOneKeepTheirForms) {
    for (const double tau : {2.0, 1.0}) {
        const Model m = model_with_tau(tau);
        for (const double slope : {0.25, 3.7, 0.0, inf, -0.5, nan}) {
            const double c = consumption(m, slope);
            EXPECT_TRUE(same_value(utility_at_slope(m, c, slope), utility_nolabor(m, c)))
                << "tau " << tau << ", slope " << slope;
        }
    }
    const Model two = model_with_tau(2.0);
    EXPECT_EQ(utility_at_slope(two, 0.5, 4.0), -2.0);
}

// The scaled period payoff of value iteration, which the fast sweep and its
// literal form share, against values worked out in IEEE double apart from the
// code (Python floats, in the operation order 1/c, times 1-beta, times -1).
TEST(ScaledPayoff, WorkedValuesToTheLastBit) {
    const Model& model = testing::baseline_model(ModelVariant::NoLabor);
    const struct {
        double c, payoff;
    } cases[] = {
        {1.0, -0x1.54c98p-7},
        {0.7, -0x1.e6d6b6db6db6ep-7},
        {1.3, -0x1.0624d89d89d89p-7},  // the single quotient -(1-beta)/c ends in ...d8a
        {6.1, -0x1.beef14fbcda3bp-10},
    };
    for (const auto& c : cases) EXPECT_EQ(scaled_payoff(model, c.c), c.payoff) << c.c;
    // At steady-state consumption it is the starting value of the value table.
    const double c_ss = steady_state_nolabor.y_ss - calibration.delta * steady_state_nolabor.k_ss;
    EXPECT_EQ(scaled_payoff(model, c_ss), initial_value_vfi_nolabor);
}

}  // namespace
}  // namespace growth
