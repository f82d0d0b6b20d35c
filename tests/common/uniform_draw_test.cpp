#include "common/uniform_draw.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace growth {
namespace {

TEST(UniformDraw, MultiplicativeCongruentialSequence) {
    UniformDrawState state{1, true};
    constexpr double c = (1.0 - 0x1p-24) * 0x1p-31;
    EXPECT_EQ(uniform_draw(state), static_cast<float>(16807.0 * c));
    EXPECT_EQ(state.s, 16807);
    uniform_draw(state);
    EXPECT_EQ(state.s, static_cast<std::int32_t>((16807LL * 16807LL) % 2147483647LL));
}

TEST(UniformDraw, MatchesModularArithmeticAndStaysInsideTheUnitInterval) {
    UniformDrawState state{2147483646, true};
    long long reference = 2147483646;
    for (int i = 0; i < 100000; ++i) {
        const float u = uniform_draw(state);
        reference = (reference * 16807) % 2147483647;
        ASSERT_EQ(state.s, reference);
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

// The scale c is the largest single-precision number below 2^-31: the smallest
// state gives c itself, the largest 1 - 2^-24 (with 1/(2^31-1) or 2^-31 as the
// scale, the largest state would round to 1).
TEST(UniformDraw, ExtremeStatesStayInsideTheOpenInterval) {
    const float c = std::nextafter(0x1p-31f, 0.0f);
    // Modulo 2^31 - 1: 16807 * 739806647 = 2^31 - 2 and 16807 * 1407677000 = 1.
    UniformDrawState largest{739806647, true};
    EXPECT_EQ(uniform_draw(largest), 1.0f - 0x1p-24f);
    EXPECT_EQ(largest.s, 2147483646);
    UniformDrawState smallest{1407677000, true};
    EXPECT_EQ(uniform_draw(smallest), c);
    EXPECT_EQ(smallest.s, 1);
}

// Worked by hand from the rule 10000*hour + 100*minute + second + 1, with
// 123457 in place of a seed of 1 or less (midnight).
TEST(UniformDraw, SeedOfATimeOfDay) {
    const struct {
        int hour, minute, second;
        std::int32_t seed;
    } cases[] = {
        {0, 0, 0, 123457}, {0, 0, 1, 2}, {0, 1, 0, 101}, {9, 42, 57, 94258}, {12, 34, 56, 123457}, {23, 59, 59, 235960},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seed_for_time_of_day(c.hour, c.minute, c.second), c.seed)
            << c.hour << ":" << c.minute << ":" << c.second;
}

TEST(UniformDraw, SeedsFromTheTimeOfDayOnFirstUse) {
    UniformDrawState state;
    uniform_draw(state);
    EXPECT_TRUE(state.seeded);
    const std::int32_t seed = seed_from_time_of_day();
    EXPECT_GE(seed, 2);
    EXPECT_LE(seed, 235960);
}

}  // namespace
}  // namespace growth
