/*
 * Checks compute_accuracy, which replaces a table of errors by the base-10 logarithms of their
 * magnitudes, averages these along a simulated path and takes their maximum over the grid. The
 * fixture supplies the shock chain, the capital grid and a policy table; the tests fill an error
 * table, seed a draw state, make the call and read both the summary and the changed table. Since
 * the call overwrites the errors and advances the draws, runs to be compared start from copies
 * made beforehand.
 */
#include "common/accuracy_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/interpolation.hpp"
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
        // The policy reads grid.points, so the grid has to be computed first. Tables count from 1
        // and the points vector from 0, hence i - 1. The policy is linear in capital and the same
        // for every shock: a path started at k_ss stays there up to rounding, and only the shock
        // state moves.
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
    const AccuracySummary s = compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf,
                                               steady_state_nolabor.k_ss, calibration.sim_length, draws);
    // Whichever cells the path visits, it reads log10(1e-4) = -4; the tolerance is for the
    // rounding of a sum over 50000 periods.
    EXPECT_NEAR(s.mean_path_error, -4.0, 1e-12);
    EXPECT_NEAR(s.max_grid_error, -4.0, 1e-12);
    EXPECT_EQ(errors(7, 9), std::log10(1e-4));
}

TEST_F(AccuracyFixture, MaximumIsTakenOverTheGridNotThePath) {
    Table errors = make_table(nk, calibration.nz, -1e-5);  // signed: magnitudes count
    // The path stays near k_ss in the middle of the grid and so never reads row 50. The maximum
    // becomes log10(0.5), about -0.301, while the mean stays at log10(1e-5) = -5.
    errors(nk, calibration.nz) = -0.5;                     // a corner the path never visits
    UniformDrawState draws{777, true};
    const AccuracySummary s = compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf,
                                               steady_state_nolabor.k_ss, calibration.sim_length, draws);
    EXPECT_EQ(s.max_grid_error, std::log10(0.5));
    EXPECT_NEAR(s.mean_path_error, -5.0, 1e-9);
}

TEST_F(AccuracyFixture, ZeroErrorBecomesMinusInfinityAndNotANumberNeverWins) {
    Table errors = make_table(nk, calibration.nz, 1e-3);
    // Both special entries lie in the lowest rows, far from k_ss, so they test the maximum over
    // the grid, which must remain log10(1e-3) = -3.
    errors(3, 1) = 0.0;
    errors(4, 1) = std::nan("");
    UniformDrawState draws{99, true};
    const AccuracySummary s = compute_accuracy(errors, g_k, grid.points.data(), nk, chain.transition_cdf,
                                               steady_state_nolabor.k_ss, calibration.sim_length, draws);
    EXPECT_EQ(errors(3, 1), -INFINITY);
    EXPECT_EQ(s.max_grid_error, -3.0);
}

TEST_F(AccuracyFixture, SameSeedSamePath) {
    Table a = make_table(nk, calibration.nz), b;
    for (std::int32_t j = 1; j <= calibration.nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) a(i, j) = 1e-3 * (1.0 + 0.01 * i + 0.1 * j);
    // Each run needs its own table: a second call on the same one would take logarithms of
    // logarithms. The errors grow with j, so a different sequence of shock states shows in the
    // mean.
    b = a;
    UniformDrawState d1{4242, true}, d2{4242, true}, d3{4243, true};
    Table c = a;
    const double m1 = compute_accuracy(a, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss,
                                       calibration.sim_length, d1)
                          .mean_path_error;
    const double m2 = compute_accuracy(b, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss,
                                       calibration.sim_length, d2)
                          .mean_path_error;
    const double m3 = compute_accuracy(c, g_k, grid.points.data(), nk, chain.transition_cdf, steady_state_nolabor.k_ss,
                                       calibration.sim_length, d3)
                          .mean_path_error;
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, m3);
}

// The path as the algorithm states it: full-scan interpolation, the draw first,
// the next state by a linear search for the first cumulative value above the
// draw, the sum in period order, the maximum over columns then rows.
AccuracySummary literal_accuracy(Table& errors, const Table& g_k, const std::vector<double>& points,
                                 const Matrix& cdf, double k_start, UniformDrawState& draws) {
    const auto nk = static_cast<std::int32_t>(points.size());
    // The logarithms come before the interpolation, and the order matters: halfway between 1e-2
    // and 1e-4 the path reads -3, not the logarithm of the average error, about -2.3.
    for (std::int32_t j = 1; j <= errors.nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) errors(i, j) = std::log10(std::fabs(errors(i, j)));
    std::vector<double> e(static_cast<std::size_t>(calibration.sim_length));
    double k = k_start;
    // The path starts in shock state 2; the test with the handmade cumulative matrix relies on
    // this by placing its special values in row 2.
    std::int32_t j = 2;
    for (std::int32_t t = 1; t <= calibration.sim_length; ++t) {
        const float u = uniform_draw(draws);
        e[t - 1] = interp_linear_scan(points.data(), errors.column(j).data(), k, nk);
        // The error and the policy are both read at the current k and j; these are replaced only
        // after the search, which still needs the old j as its row.
        const double k_next = interp_linear_scan(points.data(), g_k.column(j).data(), k, nk);
        // The search has no upper limit, so the last column of each visited row must exceed every
        // draw.
        std::int32_t m = 1;
        while (!(cdf(j, m) > static_cast<double>(u))) ++m;
        k = k_next;
        j = m;
    }
    AccuracySummary s;
    double sum = 0.0;
    // Floating-point addition depends on the order of its terms, so another order could change the
    // last bits that the comparison looks at.
    for (const double v : e) sum = sum + v;
    s.mean_path_error = sum / calibration.sim_length;
    s.max_grid_error = errors(1, 1);
    for (std::int32_t jj = 1; jj <= errors.nz; ++jj)
        for (std::int32_t i = 1; i <= nk; ++i)
            if (errors(i, jj) > s.max_grid_error) s.max_grid_error = errors(i, jj);
    return s;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs with equal bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(AccuracyFixture, PathEqualsTheLiteralSimulationBitForBit) {
    // Errors of every size and sign, and a policy that leaves the grid on both
    // sides now and then, so the path extrapolates.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> exponent(-9.0, -1.0);
    Table errors = make_table(nk, calibration.nz);
    Table policy = make_table(nk, calibration.nz);
    for (std::int32_t j = 1; j <= calibration.nz; ++j) {
        for (std::int32_t i = 1; i <= nk; ++i) {
            errors(i, j) = std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1.0 : -1.0);
            // The factor 1.3 pushes capital away from the centre: without a shock, the lowest
            // point 0.75 k_ss maps to 0.675 k_ss, below the grid. The term in z shifts each column
            // up or down.
            policy(i, j) = steady_state_nolabor.k_ss + 1.3 * (grid.points[i - 1] - steady_state_nolabor.k_ss) +
                           0.6 * chain.z[j - 1] * steady_state_nolabor.k_ss;
        }
    }
    Table literal_errors = errors;
    UniformDrawState fast_draws{31337, true}, literal_draws{31337, true};
    const AccuracySummary fast = compute_accuracy(errors, policy, grid.points.data(), nk, chain.transition_cdf,
                                                  steady_state_nolabor.k_ss, calibration.sim_length, fast_draws);
    const AccuracySummary literal =
        literal_accuracy(literal_errors, policy, grid.points, chain.transition_cdf, steady_state_nolabor.k_ss,
                         literal_draws);
    EXPECT_TRUE(same_bits(fast.mean_path_error, literal.mean_path_error))
        << fast.mean_path_error << " " << literal.mean_path_error;
    EXPECT_TRUE(same_bits(fast.max_grid_error, literal.max_grid_error));
    // Equal states afterwards show that both versions consumed the draws alike, not just that
    // their averages agree.
    EXPECT_EQ(fast_draws.s, literal_draws.s);
    EXPECT_EQ(std::memcmp(errors.data.data(), literal_errors.data.data(), errors.data.size() * sizeof(double)), 0);
}

// Row 2 of the cumulative matrix holds the first draw u exactly in columns 1 and
// 2 and the next double above it in columns 3 to 5: only the strict comparison
// made in double gives state 3 (not strict: 1; made in single precision: 6).
// Every other row leads to state 1 and stays there.
TEST_F(AccuracyFixture, NextStateIsTheFirstColumnStrictlyAboveTheDrawAsADouble) {
    const std::int32_t nz = calibration.nz;
    UniformDrawState draws{2024, true};
    // Drawing from a copy reveals the first draw while leaving draws at its start, so the
    // simulation meets the same u in period 1.
    UniformDrawState peek = draws;
    const double u = static_cast<double>(uniform_draw(peek));
    Matrix cdf = make_table(nz, nz, 1.0);
    cdf(2, 1) = u;
    cdf(2, 2) = u;
    for (std::int32_t m = 3; m <= 5; ++m) cdf(2, m) = std::nextafter(u, 2.0);
    // The case needs this: if the next double rounded to a different float, a single-precision
    // comparison could also find state 3 and the test would not tell the two apart.
    ASSERT_EQ(static_cast<float>(cdf(2, 3)), static_cast<float>(u));

    Table errors = make_table(nk, nz);
    // Each column holds one value, with logarithm close to -j, so the mean tells which states were
    // visited.
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) errors(i, j) = std::pow(10.0, -j);
    Table policy = make_table(nk, nz, steady_state_nolabor.k_ss);
    const AccuracySummary s = compute_accuracy(errors, policy, grid.points.data(), nk, cdf, steady_state_nolabor.k_ss,
                                               calibration.sim_length, draws);

    double sum = 0.0;
    // The table now holds logarithms. The states run 2, 3, then 1 for the other 49998 periods, so
    // the sum is about -50003 and the mean about -1.00006.
    for (std::int32_t t = 1; t <= calibration.sim_length; ++t) sum = sum + errors(1, t == 1 ? 2 : t == 2 ? 3 : 1);
    EXPECT_TRUE(same_bits(s.mean_path_error, sum / calibration.sim_length)) << s.mean_path_error;
    EXPECT_EQ(s.max_grid_error, errors(1, 1));
}

}  // namespace
}  // namespace growth
