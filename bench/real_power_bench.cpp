// Real powers, the largest share of the endogenous-grid programs' time:
// std::pow through the C library's errno wrapper against real_power.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_counters.hpp"
#include "common/calibration.hpp"
#include "common/real_power.hpp"

namespace growth {
namespace {

// Marginal values and consumptions of the size the stages meet, spread over
// two decades.
std::vector<double> power_bases() {
    std::vector<double> bases(4096);
    for (std::size_t n = 0; n < bases.size(); ++n)
        bases[n] = 0.05 * std::exp(4.6 * static_cast<double>(n) / static_cast<double>(bases.size()));
    return bases;
}

void BM_StdPow(benchmark::State& state) {
    const std::vector<double> bases = power_bases();
    for (auto _ : state)
        for (const double b : bases) benchmark::DoNotOptimize(std::pow(b, derived::inv_mu_c_exponent));
    report_time_per(state, "per_power", static_cast<double>(bases.size()));
}
BENCHMARK(BM_StdPow);

void BM_RealPower(benchmark::State& state) {
    const std::vector<double> bases = power_bases();
    for (auto _ : state)
        for (const double b : bases) benchmark::DoNotOptimize(real_power(b, derived::inv_mu_c_exponent));
    report_time_per(state, "per_power", static_cast<double>(bases.size()));
}
BENCHMARK(BM_RealPower);

}  // namespace
}  // namespace growth
