#include "common/uniform_draw.hpp"

#include <gtest/gtest.h>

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
