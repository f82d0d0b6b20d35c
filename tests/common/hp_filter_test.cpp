// The Hodrick-Prescott filter against answers from outside it: a worked
// example solved exactly in rational arithmetic, the closed form of three
// periods, and what the filter must leave alone.
#include "common/hp_filter.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace growth {
namespace {

std::vector<double> trend(const std::vector<double>& x, double lambda) {
    const std::vector<double> cycle = hp_cycle(hp_factors(x.size(), lambda), x);
    std::vector<double> tau(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) tau[t] = x[t] - cycle[t];
    return tau;
}

// (I + 1600 K'K) tau = x for these eight values, solved by Gauss-Jordan
// elimination in exact fractions (Python's fractions.Fraction) and rounded.
TEST(HpFilter, AWorkedExample) {
    const std::vector<double> x = {1.0, 3.0, 2.0, 5.0, 4.0, 4.5, 7.0, 6.0};
    const std::vector<double> exact = {1.4989817784371233, 2.2319990956482916, 2.9647045492479367,
                                       3.6972662761897555, 4.4292494730841643, 5.1610335451189613,
                                       5.8927296165612661, 6.6240356657125012};
    const std::vector<double> tau = trend(x, 1600.0);
    for (std::size_t t = 0; t < x.size(); ++t) EXPECT_NEAR(tau[t], exact[t], 1e-11) << t;
}

// With three periods K'K = v v', v = (1, -2, 1), and the cycle is
// lambda v (v . x) / (1 + 6 lambda).
TEST(HpFilter, ThreePeriodsAreTheClosedForm) {
    for (const double lambda : {0.5, 1600.0, 1e6}) {
        const std::vector<double> x = {0.3, 1.1, -0.4};
        const std::vector<double> cycle = hp_cycle(hp_factors(3, lambda), x);
        const double v[] = {1.0, -2.0, 1.0};
        const double vx = x[0] - 2.0 * x[1] + x[2];
        // The system's condition number is about 1 + 6 lambda.
        for (int t = 0; t < 3; ++t)
            EXPECT_NEAR(cycle[t], lambda * v[t] * vx / (1.0 + 6.0 * lambda), 1e-15 * (1.0 + 6.0 * lambda)) << t;
    }
}

// A straight line has no second difference: it is its own trend, its cycle
// 0; any cycle sums to 0 (1'K' = 0); a series too short for a second
// difference is its own trend.
TEST(HpFilter, LinesAreTrendsAndCyclesSumToZero) {
    std::vector<double> line(500), wiggle(500);
    for (std::size_t t = 0; t < line.size(); ++t) {
        line[t] = 2.0 + 0.01 * static_cast<double>(t);
        wiggle[t] = static_cast<double>((t * 7919) % 101) / 100.0;
    }
    const HpFactors factors = hp_factors(500, 1600.0);
    for (const double c : hp_cycle(factors, line)) EXPECT_NEAR(c, 0.0, 1e-9);
    const std::vector<double> cycle = hp_cycle(factors, wiggle);
    EXPECT_NEAR(std::accumulate(cycle.begin(), cycle.end(), 0.0), 0.0, 1e-9);
    EXPECT_EQ(hp_cycle(hp_factors(2, 1600.0), std::vector<double>{1.0, 5.0}), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(hp_cycle(hp_factors(0, 1600.0), std::vector<double>{}).empty());
}

}  // namespace
}  // namespace growth
