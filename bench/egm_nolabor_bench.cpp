// The endogenous-grid method without labor, fast and literal, to convergence
// from the driver's starting value; and its interpolation of increasing
// queries.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/egm_nolabor/interp_linear_sorted.hpp"
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "bench/bench_counters.hpp"
#include "bench/model_setup.hpp"
#include "common/interpolation.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_nolabor {
namespace {

// The solver prints its counter every 50 iterations and returns no count, so
// per_iteration divides by the last counter printed: at most 49 iterations
// short, a few per cent high.
template <bool literal>
void egm_nolabor_solve(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const Model& model = bench_model(ModelVariant::NoLabor, nk);
    std::string transcript;
    for (auto _ : state) {
        state.PauseTiming();
        transcript.clear();
        TextSink console = memory_sink(transcript);
        Table value = start_value_egm_nolabor(nk);
        Table g_k = make_table(nk, calibration.nz);
        Table g_c = make_table(nk, calibration.nz);
        state.ResumeTiming();
        if (literal)
            iterate_egm_nolabor_literal(model, SolverSettings{}, console, value, g_k, g_c);
        else
            iterate_egm_nolabor(model, SolverSettings{}, console, value, g_k, g_c);
        benchmark::DoNotOptimize(value.data.data());
    }
    const std::int32_t reported = last_counter_after(transcript, " Iteration:");
    report_count(state, "iterations_reported", reported);
    report_time_per(state, "per_iteration", reported);
}
void BM_IterateEgmNolabor(benchmark::State& state) { egm_nolabor_solve<false>(state); }
void BM_IterateEgmNolaborLiteral(benchmark::State& state) { egm_nolabor_solve<true>(state); }
BENCHMARK(BM_IterateEgmNolabor)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterateEgmNolaborLiteral)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Increasing queries on increasing nodes: one walk against a search per query.
template <void (*many)(const double*, const double*, const double*, std::int32_t, double*)>
void sorted_queries(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const std::vector<double>& x = bench_model(ModelVariant::NoLabor, nk).grid.points;
    std::vector<double> y, t, out(static_cast<std::size_t>(nk));
    for (double k : x) y.push_back(-1.0 / k);
    for (double k : x) t.push_back(k * 0.999 + 0.05);
    for (auto _ : state) {
        many(x.data(), y.data(), t.data(), nk, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    report_time_per(state, "per_query", nk);
}
void BM_InterpLinearManySorted(benchmark::State& state) { sorted_queries<interp_linear_many_sorted>(state); }
void BM_InterpLinearManyUnsorted(benchmark::State& state) { sorted_queries<interp_linear_many>(state); }
BENCHMARK(BM_InterpLinearManySorted)->Arg(1000);
BENCHMARK(BM_InterpLinearManyUnsorted)->Arg(1000);

}  // namespace
}  // namespace growth::egm_nolabor
