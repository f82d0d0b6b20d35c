// Counters the solver benchmarks report beside the time of one call.
#pragma once

#include <benchmark/benchmark.h>

namespace growth {

// Seconds per unit of work (sweep, iteration, query) when one call does
// `units_per_call` of them: the time of a call divided by that number.
inline void report_time_per(benchmark::State& state, const char* name, double units_per_call) {
    state.counters[name] = benchmark::Counter(units_per_call * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A plain figure of the work one call does (the same in every call).
inline void report_count(benchmark::State& state, const char* name, double count) {
    state.counters[name] = benchmark::Counter(count);
}

}  // namespace growth
