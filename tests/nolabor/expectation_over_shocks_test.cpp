#include "nolabor/expectation_over_shocks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/calibration.hpp"
#include "common/shock_chain.hpp"

namespace growth {
namespace {

constexpr std::int32_t nz = calibration.nz;

// Each entry as one sum over m = 1..nz in order, starting from 0.
Table expectation_one_by_one(const Table& x, const Matrix& p, double scale) {
    Table out = make_table(x.nk, nz);
    for (std::int32_t i = 1; i <= x.nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) {
            double sum = 0.0;
            for (std::int32_t m = 1; m <= nz; ++m) sum = sum + p(j, m) * x(i, m);
            out(i, j) = scale * sum;
        }
    return out;
}

TEST(ExpectationOverShocks, EveryEntryIsItsOwnSumInStateOrder) {
    ShockChain chain = make_shock_chain(nz);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma, nz,
                        calibration.tauchen_width);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-3.0, 1.0);
    struct Case {
        const char* name;
        std::int32_t nk;
        double special;  // written into one entry; 0 for none
    };
    const std::vector<Case> cases = {
        {"rows filling whole blocks", 64, 0.0},
        {"rows past the last whole block", 37, 0.0},
        {"fewer rows than a block", 5, 0.0},
        {"an entry that is not a number", 37, std::numeric_limits<double>::quiet_NaN()},
        {"an infinite entry", 37, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        Table x = make_table(c.nk, nz);
        for (double& v : x.data) v = std::exp(u(rng)) * (u(rng) < 0 ? -1.0 : 1.0);
        if (c.special != 0.0) x(c.nk / 2 + 1, nz) = c.special;  // a state some rows never reach
        Table out = make_table(c.nk, nz);
        expectation_over_shocks(x, chain.transition, calibration.beta, out);
        const Table expected = expectation_one_by_one(x, chain.transition, calibration.beta);
        EXPECT_EQ(std::memcmp(out.data.data(), expected.data.data(), out.data.size() * sizeof(double)), 0) << c.name;
    }
}

}  // namespace
}  // namespace growth
