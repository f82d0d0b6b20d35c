// Multiplicative congruential generator, multiplier 16807, modulus 2^31-1.
#pragma once

#include <cstdint>

namespace growth {

struct UniformDrawState {
    std::int32_t s = 0;
    bool seeded = false;
    std::int32_t time_of_day_seed = 0;  // the seed taken from the clock, when it was
};

// Seed from the local time of day: 10000*hour + 100*minute + second + 1.
std::int32_t seed_from_time_of_day();
// The same rule for a given time of day (hour 0 to 23).
std::int32_t seed_for_time_of_day(int hour, int minute, int second);
// One draw from an explicit state (seeded from the time of day if not yet seeded).
float uniform_draw(UniformDrawState& state);
// The generator state of the run, seeded on its first draw.
UniformDrawState& run_draw_state();
// One draw from the run's generator.
float uniform_draw();

}  // namespace growth
