// Piecewise-linear interpolation of many points, the inner loop of the
// endogenous-grid stages and of the policy inversion: the fast form
// (bisection on increasing nodes) against the literal full scan per query.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_counters.hpp"
#include "bench/model_setup.hpp"
#include "common/interpolation.hpp"

namespace growth {
namespace {

// Nodes: the capital grid; values: a concave function of it; queries: the grid
// shifted by a fraction of a step, in increasing order as an endogenous-grid
// stage asks (or shuffled, as the trial points of many searches arrive).
struct InterpolationCase {
    std::vector<double> x, y, t;
};

InterpolationCase interpolation_case(std::int32_t n, bool shuffled) {
    const Model& setup = bench_model(ModelVariant::NoLabor, n);
    InterpolationCase c;
    c.x = setup.grid.points;
    for (double k : c.x) c.y.push_back(std::log(k));
    const double step = setup.grid.step;
    for (std::int32_t i = 0; i < n; ++i) c.t.push_back(c.x[static_cast<std::size_t>(i)] + 0.37 * step);
    if (shuffled) std::shuffle(c.t.begin(), c.t.end(), std::mt19937_64(11));
    return c;
}

template <void (*many)(const double*, const double*, const double*, std::int32_t, double*)>
void interpolate_many(benchmark::State& state, bool shuffled) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const InterpolationCase c = interpolation_case(n, shuffled);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        many(c.x.data(), c.y.data(), c.t.data(), n, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report_time_per(state, "per_query", n);
}

void BM_InterpLinearMany(benchmark::State& state) { interpolate_many<interp_linear_many>(state, false); }
void BM_InterpLinearManyShuffled(benchmark::State& state) { interpolate_many<interp_linear_many>(state, true); }
void BM_InterpLinearManyScan(benchmark::State& state) { interpolate_many<interp_linear_many_scan>(state, false); }
BENCHMARK(BM_InterpLinearMany)->Arg(200)->Arg(1000);
BENCHMARK(BM_InterpLinearManyShuffled)->Arg(200)->Arg(1000);
BENCHMARK(BM_InterpLinearManyScan)->Arg(200)->Arg(1000);

// One query at a time, as the refinements between grid points ask: the general
// entry (which checks the nodes on every call), the entry for nodes checked
// once, and the literal scan.
template <double (*one)(const double*, const double*, double, std::int32_t)>
void interpolate_one(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const InterpolationCase c = interpolation_case(n, true);
    std::size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(one(c.x.data(), c.y.data(), c.t[q], n));
        q = q + 1 == c.t.size() ? 0 : q + 1;
    }
}

void BM_InterpLinear(benchmark::State& state) { interpolate_one<interp_linear>(state); }
void BM_InterpLinearIncreasing(benchmark::State& state) { interpolate_one<interp_linear_increasing>(state); }
void BM_InterpLinearScan(benchmark::State& state) { interpolate_one<interp_linear_scan>(state); }
BENCHMARK(BM_InterpLinear)->Arg(1000);
BENCHMARK(BM_InterpLinearIncreasing)->Arg(1000);
BENCHMARK(BM_InterpLinearScan)->Arg(1000);

}  // namespace
}  // namespace growth
