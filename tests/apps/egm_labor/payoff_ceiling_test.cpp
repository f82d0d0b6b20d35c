#include "apps/egm_labor/payoff_ceiling.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace growth::egm_labor {
namespace {

// A concave, falling payoff of next-period capital, like the scaled utility.
double concave_payoff(double k_next) {
    return -0.01 / std::sqrt(30.0 - k_next);
}

TEST(PayoffCeiling, BoundsEveryLaterCandidateOfAConcaveFallingPayoff) {
    PayoffCeiling ceiling;
    EXPECT_FALSE(ceiling.known());
    ceiling.add(20.0, concave_payoff(20.0));
    ASSERT_TRUE(ceiling.known());
    // One point: the flat bound, just above its payoff.
    EXPECT_GE(ceiling.at(25.0), concave_payoff(20.0));
    ceiling.add(20.01, concave_payoff(20.01));
    for (double k = 20.02; k < 29.9; k += 0.37) {
        EXPECT_GE(ceiling.at(k), concave_payoff(k)) << k;
        EXPECT_GE(ceiling.over(k, k + 0.3), concave_payoff(k)) << k;
        EXPECT_LE(ceiling.over(k, k + 0.3), ceiling.over(20.02, k + 0.3)) << k;
    }
    // Far out the secant is far below the flat bound.
    EXPECT_LT(ceiling.at(29.0), concave_payoff(20.0) - 0.001);
}

TEST(PayoffCeiling, PayoffsThatDoNotFallKeepTheFlatBound) {
    PayoffCeiling ceiling;
    ceiling.add(20.0, -0.02);
    ceiling.add(20.01, -0.01);  // rises: no secant
    EXPECT_EQ(ceiling.at(25.0), ceiling.at(20.02));
    EXPECT_GE(ceiling.at(25.0), -0.01);
}

}  // namespace
}  // namespace growth::egm_labor
