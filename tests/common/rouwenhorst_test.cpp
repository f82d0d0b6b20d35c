// Rouwenhorst's chain against its definitions from outside this code: the
// closed form for two states, the recursion P_n from P_(n-1) of Rouwenhorst
// (1995) and Kopecky and Suen (2010) for more, and the two facts that make it
// the method of choice near rho = 1: its stationary variance is exactly
// sigma^2 / (1 - rho^2) and its first-order autocorrelation exactly rho.
#include "common/rouwenhorst.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_statistics.hpp"
#include "common/shock_chain.hpp"

namespace growth {
namespace {

ShockChain rouwenhorst(double rho, double sigma, std::int32_t n) {
    ShockChain chain = make_shock_chain(n);
    compute_rouwenhorst_chain(chain.z, chain.transition, chain.transition_cdf, rho, sigma, n);
    return chain;
}

using Dense = std::vector<std::vector<double>>;

// The recursion as the papers state it, with p = q = (1 + rho) / 2.
Dense recursion(double rho, std::int32_t n) {
    const double p = (1.0 + rho) / 2.0, q = p;
    Dense m = {{p, 1.0 - p}, {1.0 - q, q}};
    for (std::int32_t size = 3; size <= n; ++size) {
        Dense next(size, std::vector<double>(size, 0.0));
        for (std::int32_t a = 0; a < size - 1; ++a)
            for (std::int32_t b = 0; b < size - 1; ++b) {
                next[a][b] += p * m[a][b];
                next[a][b + 1] += (1.0 - p) * m[a][b];
                next[a + 1][b] += (1.0 - q) * m[a][b];
                next[a + 1][b + 1] += q * m[a][b];
            }
        for (std::int32_t a = 1; a < size - 1; ++a)
            for (double& x : next[a]) x /= 2.0;
        m = next;
    }
    return m;
}

TEST(Rouwenhorst, TwoStatesAreTheClosedForm) {
    const double rho = 0.9, sigma = 0.02;
    const ShockChain chain = rouwenhorst(rho, sigma, 2);
    const double p = (1.0 + rho) / 2.0;
    EXPECT_DOUBLE_EQ(chain.transition(1, 1), p);
    EXPECT_DOUBLE_EQ(chain.transition(1, 2), 1.0 - p);
    EXPECT_DOUBLE_EQ(chain.transition(2, 1), 1.0 - p);
    EXPECT_DOUBLE_EQ(chain.transition(2, 2), p);
    // psi = sqrt(n - 1) sigma_z: with two states, plus and minus sigma_z.
    EXPECT_DOUBLE_EQ(chain.z[1], sigma / std::sqrt(1.0 - rho * rho));
    EXPECT_DOUBLE_EQ(chain.z[0], -chain.z[1]);
}

TEST(Rouwenhorst, LargerChainsAreTheRecursion) {
    for (const double rho : {0.95, 0.5, -0.7, 0.999}) {
        for (const std::int32_t n : {3, 4, 7, 11, 25}) {
            SCOPED_TRACE(::testing::Message() << "rho " << rho << ", n " << n);
            const ShockChain chain = rouwenhorst(rho, 0.01, n);
            const Dense expected = recursion(rho, n);
            for (std::int32_t j = 1; j <= n; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= n; ++m) {
                    EXPECT_NEAR(chain.transition(j, m), expected[j - 1][m - 1], 1e-15) << j << ", " << m;
                    sum += chain.transition(j, m);
                }
                EXPECT_NEAR(sum, 1.0, 1e-14);
                EXPECT_DOUBLE_EQ(chain.transition_cdf(j, n), sum);
            }
            // Evenly spaced on +-sqrt(n - 1) sigma_z.
            const double psi = std::sqrt(static_cast<double>(n - 1)) * 0.01 / std::sqrt(1.0 - rho * rho);
            EXPECT_DOUBLE_EQ(chain.z.back(), psi);
            for (std::int32_t i = 0; i < n; ++i)
                EXPECT_NEAR(chain.z[i], -psi + 2.0 * psi * i / (n - 1), 1e-15 * psi) << i;
        }
    }
}

TEST(Rouwenhorst, TheChainHasTheProcesssVarianceAndAutocorrelation) {
    for (const double rho : {0.95, 0.99, 0.999, 0.0, -0.5}) {
        for (const std::int32_t n : {2, 5, 41}) {
            SCOPED_TRACE(::testing::Message() << "rho " << rho << ", n " << n);
            const double sigma = 0.007;
            const ChainStatistics stats = chain_statistics(rouwenhorst(rho, sigma, n));
            EXPECT_NEAR(stats.mean, 0.0, 1e-14);
            EXPECT_NEAR(stats.std * stats.std / (sigma * sigma / (1.0 - rho * rho)), 1.0, 1e-10);
            EXPECT_NEAR(stats.autocorrelation, rho, 1e-10);
            EXPECT_NEAR(stats.innovation_std, sigma, 1e-9);
        }
    }
}

// Tauchen's chain, for contrast, misses the variance near rho = 1 (why the
// other process is there).
TEST(Rouwenhorst, TauchensChainMissesTheVarianceNearOne) {
    ShockChain chain = make_shock_chain(7);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, 0.99, 0.007, 7, 3.0);
    const ChainStatistics stats = chain_statistics(chain);
    const double exact = 0.007 * 0.007 / (1.0 - 0.99 * 0.99);
    EXPECT_GT(std::fabs(stats.std * stats.std / exact - 1.0), 0.1);
}

TEST(BinomialProbabilities, SmallCountsAreTheBinomialAndLargeOnesDoNotUnderflow) {
    const std::vector<double> five = binomial_probabilities(4, 0.3);
    const double expected[] = {0.2401, 0.4116, 0.2646, 0.0756, 0.0081};
    for (int k = 0; k <= 4; ++k) EXPECT_NEAR(five[k], expected[k], 1e-15) << k;
    // (1 - p)^m underflows here; the terms near the mode must not.
    const std::vector<double> many = binomial_probabilities(10000, 0.975);
    double sum = 0.0;
    for (const double x : many) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(many[9750], 0.02);
    EXPECT_EQ(many[0], 0.0);
    EXPECT_EQ(binomial_probabilities(3, 0.0), (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(binomial_probabilities(3, 1.0), (std::vector<double>{0.0, 0.0, 0.0, 1.0}));
}

}  // namespace
}  // namespace growth
