#include "common/accuracy_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/shock_chain.hpp"

namespace growth {
namespace {

class AccuracyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        chain = make_shock_chain(calibration.nz);
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
        compute_capital_grid(grid, calibration.grid_coverage, nk, steady_state_nolabor.k_ss);
        g_k = make_table(nk, calibration.nz);
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            for (std::int32_t i = 1; i <= nk; ++i)  // pulled towards the steady state
                g_k(i, j) = grid.points[i - 1] + 0.05 * (steady_state_nolabor.k_ss - grid.points[i - 1]);
    }
    const std::int32_t nk = 50;
    ShockChain chain;
    CapitalGrid grid;
    Table g_k;
};

TEST_F(AccuracyFixture, ConstantErrorsGiveTheirLogarithmEverywhere) {
    Table errors = make_table(nk, calibration.nz, 1e-4);
    UniformDrawState draws{12345, true};
    const AccuracySummary s =
        compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, draws);
    EXPECT_NEAR(s.mean_path_error, -4.0, 1e-12);
    EXPECT_NEAR(s.max_grid_error, -4.0, 1e-12);
    EXPECT_EQ(errors(7, 9), std::log10(1e-4));
}

TEST_F(AccuracyFixture, MaximumIsTakenOverTheGridNotThePath) {
    Table errors = make_table(nk, calibration.nz, -1e-5);  // signed: magnitudes count
    errors(nk, calibration.nz) = -0.5;                     // a corner the path never visits
    UniformDrawState draws{777, true};
    const AccuracySummary s =
        compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, draws);
    EXPECT_EQ(s.max_grid_error, std::log10(0.5));
    EXPECT_NEAR(s.mean_path_error, -5.0, 1e-9);
}

TEST_F(AccuracyFixture, ZeroErrorBecomesMinusInfinityAndNotANumberNeverWins) {
    Table errors = make_table(nk, calibration.nz, 1e-3);
    errors(3, 1) = 0.0;
    errors(4, 1) = std::nan("");
    UniformDrawState draws{99, true};
    const AccuracySummary s =
        compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, draws);
    EXPECT_EQ(errors(3, 1), -INFINITY);
    EXPECT_EQ(s.max_grid_error, -3.0);
}

TEST_F(AccuracyFixture, SameSeedSamePath) {
    Table a = make_table(nk, calibration.nz), b;
    for (std::int32_t j = 1; j <= calibration.nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) a(i, j) = 1e-3 * (1.0 + 0.01 * i + 0.1 * j);
    b = a;
    UniformDrawState d1{4242, true}, d2{4242, true}, d3{4243, true};
    Table c = a;
    const double m1 =
        compute_accuracy(a, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, d1)
            .mean_path_error;
    const double m2 =
        compute_accuracy(b, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, d2)
            .mean_path_error;
    const double m3 =
        compute_accuracy(c, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss, d3)
            .mean_path_error;
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, m3);
}

}  // namespace
}  // namespace growth
