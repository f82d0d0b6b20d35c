// A block counts as rising only when every value of it, summed as the search
// sums it, is above the one before: on the model's own payoffs and
// expectations, on sequences whose rises are a few units of rounding, and on
// tables that went bad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "apps/vfi_labor/rising_blocks.hpp"

namespace growth::vfi_labor {
namespace {

// Whether payoff[m] + e[m] rises strictly over m = 0..count.
bool sums_rise(const double* payoff, const double* e, std::int32_t count) {
    for (std::int32_t m = 0; m < count; ++m)
        if (!(payoff[m + 1] + e[m + 1] > payoff[m] + e[m])) return false;
    return true;
}

bool block_rises(const std::vector<double>& payoff, const std::vector<double>& e) {
    const auto count = static_cast<std::int32_t>(payoff.size()) - 1;
    const RiseSummary p = rise_summary(payoff.data(), count);
    const RiseSummary x = rise_summary(e.data(), count);
    return values_rise(p, x.least_rise, x.largest_size);
}

TEST(RisingBlocks, SummaryHoldsTheLeastRiseAndTheLargestSize) {
    const double x[] = {-3.0, -1.0, -1.5, 2.0};
    const RiseSummary s = rise_summary(x, 3);
    EXPECT_EQ(s.least_rise, -0.5);
    EXPECT_EQ(s.largest_size, 3.0);
    EXPECT_EQ(s.last, 2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {1.0, nan, 2.0};
    EXPECT_TRUE(std::isnan(rise_summary(bad, 2).least_rise));
}

TEST(RisingBlocks, DecidesAsTheComparisonsWouldOrHoldsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> payoff, e;
        bool rises;
    };
    const Case cases[] = {
        {"payoffs fall less than expectations rise", {-0.50, -0.51, -0.52}, {1.00, 1.02, 1.04}, true},
        {"one pair falls", {-0.50, -0.51, -0.53}, {1.00, 1.02, 1.03}, false},
        {"one pair level", {-0.50, -0.51, -0.52}, {1.00, 1.01, 1.02}, false},
        {"rise within rounding", {-0.5, -0.5, -0.5}, {1.0, 1.0 + 1e-13, 1.0 + 2e-13}, false},
        {"payoff not a number", {-0.5, nan, -0.5}, {1.0, 2.0, 3.0}, false},
        {"expectation not a number", {-0.5, -0.5, -0.5}, {1.0, nan, 3.0}, false},
        {"payoff infinite", {-inf, -0.5, -0.4}, {1.0, 2.0, 3.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(block_rises(c.payoff, c.e), c.rises);
        if (block_rises(c.payoff, c.e)) {
            EXPECT_TRUE(sums_rise(c.payoff.data(), c.e.data(), static_cast<std::int32_t>(c.payoff.size()) - 1));
        }
    }
}

// Sequences shaped like a search near its best (payoffs falling, expectations
// rising, their sum flattening), with rises from far above rounding down to a
// few units of it: a block that counts as rising always rises, and one whose
// least rise is far above rounding counts.
TEST(RisingBlocks, NeverCountsABlockThatDoesNotRise) {
    std::mt19937_64 random(16);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::int32_t counted = 0;
    const double margins[] = {-0.01, 0.0, 1e-9, 1e-6, 0.01};
    for (int trial = 0; trial < 4000; ++trial) {
        const double step = std::ldexp(1.0, -10 - trial % 45);  // 2^-10 .. 2^-54
        const double margin = margins[trial % 5];
        const double level = -1.0 - unit(random);
        std::vector<double> payoff(rise_block + 1), e(rise_block + 1);
        double p = level, x = -level + unit(random);
        for (std::int32_t m = 0; m <= rise_block; ++m) {
            payoff[m] = p;
            e[m] = x;
            p -= step;
            x += step * (1.0 + margin + 1e-3 * unit(random));
        }
        const bool rises = block_rises(payoff, e);
        // Far above rounding: 1% of a step of at least 2^-24.
        if (margin == 0.01 && step >= std::ldexp(1.0, -24)) {
            EXPECT_TRUE(rises) << "trial " << trial;
        }
        if (rises) {
            ++counted;
            EXPECT_TRUE(sums_rise(payoff.data(), e.data(), rise_block)) << "trial " << trial;
        }
    }
    EXPECT_GT(counted, 0);
}

}  // namespace
}  // namespace growth::vfi_labor
