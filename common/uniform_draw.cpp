/*
 * Advances an integer state and scales it to a draw below 1, taking a seed from the clock when the
 * state has none yet.
 */
#include "common/uniform_draw.hpp"

#include <ctime>

namespace growth {

std::int32_t seed_from_time_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return seed_for_time_of_day(local.tm_hour, local.tm_min, local.tm_sec);
}

std::int32_t seed_for_time_of_day(int hour, int minute, int second) {
    const std::int32_t seed = 10000 * hour + 100 * minute + second + 1;
    // Within a day only 00:00:00 gives 1, which is replaced; 23:59:59 gives 235960.
    return seed <= 1 ? 123457 : seed;
}

float uniform_draw(UniformDrawState& state) {
    if (!state.seeded) {
        state.s = seed_from_time_of_day();
        state.time_of_day_seed = state.s;
        state.seeded = true;
    }
    // Schrage's form of 16807*s mod (2^31-1) without overflow.
    std::int32_t s = 16807 * (state.s % 127773) - 2836 * (state.s / 127773);
    // The difference stays within the modulus on either side of zero, so one addition is enough: s
    // = 127773 gives -2836, then 2147480811.
    if (s < 0) s += 2147483647;
    state.s = s;
    // The largest single-precision number below 2^-31.
    constexpr double c = (1.0 - 0x1p-24) * 0x1p-31;
    // The largest s, 2147483646, rounds to 1 - 2^-24, so no draw becomes 1.
    return static_cast<float>(static_cast<double>(s) * c);
}

UniformDrawState& run_draw_state() {
    static UniformDrawState state;  // persists for the run
    return state;
}

float uniform_draw() { return uniform_draw(run_draw_state()); }

}  // namespace growth
