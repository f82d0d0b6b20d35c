#include "apps/vfi_nolabor/gain_slopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace growth::vfi_nolabor {
namespace {

// The exact slope of the segment ending at candidate l (long double holds the
// doubles' differences and quotient closely enough to tell a bound from none).
long double exact_slope(const std::vector<double>& e, const std::vector<double>& g, std::int32_t l) {
    return (static_cast<long double>(e[l - 1]) - e[l - 2]) / (static_cast<long double>(g[l - 1]) - g[l - 2]);
}

// Every window's least bound, against the least exact slope of the run: a
// bound of each (never above it), within a float's precision of the least
// where the slopes are finite; runs shorter and longer than the widest window
// (which has 2^12 segments), at the ends of the grid; a slope that is not a
// number bounds its windows by -infinity.
TEST(GainSlopes, WindowsBoundTheLeastSlopeOfTheirRun) {
    constexpr std::int32_t nk = 9000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> step(0.5, 1.5), wiggle(-1e-3, 1e-3);
    std::vector<double> g(nk), e(nk);
    g[0] = 1.0;
    for (std::int32_t l = 1; l < nk; ++l) g[l] = g[l - 1] + 1e-4 * step(rng);
    for (std::int32_t l = 0; l < nk; ++l) e[l] = std::log(g[l]) + 1e-7 * wiggle(rng);
    e[4000] = -e[4000] * 1e-300;  // a huge fall and rise, and a tiny value
    GainSlopes s = make_gain_slopes(g.data(), nk, 2);
    std::vector<double> with_hole = e;
    with_hole[7000] = std::numeric_limits<double>::quiet_NaN();
    fill_gain_slopes(s, 1, e.data());
    fill_gain_slopes(s, 2, with_hole.data());

    std::uniform_int_distribution<std::int32_t> first(2, nk);
    for (int trial = 0; trial < 3000; ++trial) {
        std::int32_t a = first(rng), b = first(rng);
        if (trial % 3 == 0) b = std::min(nk, a + trial % 9000);
        if (a > b) std::swap(a, b);
        long double least = HUGE_VALL;
        for (std::int32_t l = a; l <= b; ++l) least = std::min(least, exact_slope(e, g, l));
        const double bound = least_gain_slope(s, 1, a, b);
        SCOPED_TRACE(::testing::Message() << "candidates " << a << ".." << b);
        EXPECT_LE(static_cast<long double>(bound), least);
        if (std::fabs(static_cast<double>(least)) < 1e30 && std::fabs(static_cast<double>(least)) > 1e-30) {
            EXPECT_GE(static_cast<long double>(bound), least - std::fabs(least) * 1e-6L);
        }
        const double with_nan = least_gain_slope(s, 2, a, b);
        if (a <= 7002 && b >= 7001) {
            EXPECT_EQ(with_nan, -HUGE_VAL);
        } else {
            EXPECT_EQ(with_nan, bound);
        }
    }
    long double largest = 0.0L;
    for (std::int32_t l = 2; l <= nk; ++l) largest = std::max(largest, 1.0L / (static_cast<long double>(g[l - 1]) - g[l - 2]));
    EXPECT_GE(static_cast<long double>(s.largest_inverse_step), largest);
}

}  // namespace
}  // namespace growth::vfi_nolabor
