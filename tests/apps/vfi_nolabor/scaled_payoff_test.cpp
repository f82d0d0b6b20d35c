// The scaled period payoff, which the fast sweep and its literal form share,
// against values worked out in IEEE double apart from the code (Python floats,
// in the operation order 1/c, times 1-beta, times -1).
#include "apps/vfi_nolabor/scaled_payoff.hpp"

#include <gtest/gtest.h>

#include "common/calibration.hpp"
#include "tests/support/test_model.hpp"

namespace growth::vfi_nolabor {
namespace {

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
}  // namespace growth::vfi_nolabor
