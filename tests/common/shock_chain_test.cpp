#include "common/shock_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/calibration.hpp"
#include "common/normal_cdf.hpp"

namespace growth {
namespace {

class CalibratedChain : public ::testing::Test {
protected:
    void SetUp() override {
        chain = make_shock_chain(calibration.nz);
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
    }
    ShockChain chain;
    const std::int32_t n = calibration.nz;
};

TEST_F(CalibratedChain, StatesAreSymmetricAroundZero) {
    EXPECT_EQ(chain.z[20], 0.0);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(chain.z[i], -chain.z[n - 1 - i], 1e-16) << i;
    for (std::int32_t i = 1; i < n; ++i) EXPECT_LT(chain.z[i - 1], chain.z[i]);
    const double z_max = (calibration.sigma / std::sqrt(1.0 - calibration.rho * calibration.rho)) * 3.0;
    EXPECT_EQ(chain.z[n - 1], z_max);
}

TEST_F(CalibratedChain, RowsAreProbabilityDistributions) {
    for (std::int32_t j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (std::int32_t m = 1; m <= n; ++m) {
            EXPECT_GE(chain.transition(j, m), 0.0);
            sum += chain.transition(j, m);
        }
        EXPECT_NEAR(sum, 1.0, 1e-14) << "row " << j;
        EXPECT_NEAR(chain.transition_cdf(j, n), 1.0, 1e-14) << "row " << j;
    }
}

TEST_F(CalibratedChain, FarStatesGetExactlyZero) { EXPECT_EQ(chain.transition(1, 41), 0.0); }

TEST_F(CalibratedChain, MirroredRowsAgree) {
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t m = 1; m <= n; ++m)
            EXPECT_NEAR(chain.transition(j, m), chain.transition(n + 1 - j, n + 1 - m), 1e-14);
}

TEST_F(CalibratedChain, CumulativeRowsAreRunningSums) {
    for (std::int32_t j = 1; j <= n; ++j) {
        double running = chain.transition(j, 1);
        EXPECT_EQ(chain.transition_cdf(j, 1), running);
        for (std::int32_t m = 2; m <= n; ++m) {
            running = running + chain.transition(j, m);
            EXPECT_EQ(chain.transition_cdf(j, m), running);
        }
    }
}

TEST(ShockChain, TwoStatesHaveOnlyEndEntries) {
    ShockChain chain = make_shock_chain(2);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, 0.9, 0.1, 2, 3.0);
    for (std::int32_t j = 1; j <= 2; ++j) EXPECT_NEAR(chain.transition(j, 1) + chain.transition(j, 2), 1.0, 1e-15);
}

TEST(Phi, MatchesKnownProbabilities) {
    EXPECT_EQ(Phi(0.0), 0.5);
    EXPECT_NEAR(Phi(1.0), 0.8413447460685429, 4e-16);
    EXPECT_NEAR(Phi(-1.959963984540054), 0.025, 1e-16);
    EXPECT_EQ(Phi(40.0), 1.0);
    EXPECT_EQ(Phi(-40.0), 0.0);
}

}  // namespace
}  // namespace growth
