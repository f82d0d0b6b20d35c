// The value-function iteration with labor. Its sweeps have no entry point of
// their own, so the iteration runs to convergence on a reduced grid and the
// time per sweep is the time of the solve over its sweeps; the per-run and
// per-sweep tables it builds are timed on the full grid.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/vfi_labor/candidate_payoffs.hpp"
#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "apps/vfi_labor/sweep_expectations.hpp"
#include "apps/vfi_labor/tail_bound.hpp"
#include "bench/bench_counters.hpp"
#include "bench/model_setup.hpp"
#include "common/text_sink.hpp"

namespace growth::vfi_labor {
namespace {

void BM_IterateValueLabor(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const Model& model = bench_model(ModelVariant::WithLabor, nk);
    std::string transcript;
    for (auto _ : state) {
        state.PauseTiming();
        transcript.clear();
        TextSink console = memory_sink(transcript);
        Table value = start_value_vfi_labor(nk);
        Table g_k = make_table(nk, calibration.nz), g_c = g_k, g_l = g_k;
        state.ResumeTiming();
        iterate_value_labor(model, SolverSettings{}, console, value, g_k, g_c, g_l);
        benchmark::DoNotOptimize(value.data.data());
    }
    const std::int32_t sweeps = records_starting_with(transcript, " Iteration =");
    report_count(state, "sweeps", sweeps);
    report_time_per(state, "per_sweep", sweeps);
}
BENCHMARK(BM_IterateValueLabor)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The tail bound's anchor at each point, at the candidate next to the point's
// own capital (near the policy, where the searches place it): solved anew
// whenever a point's policy moves.
void BM_TailAnchors(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const Model& model = bench_model(ModelVariant::WithLabor, nk);
    const CandidatePayoffs payoffs = make_candidate_payoffs(model);
    for (auto _ : state) {
        for (std::int32_t i = 1; i < nk; ++i)
            for (std::int32_t j = 1; j <= calibration.nz; ++j) {
                TailAnchor anchor;
                make_tail_anchor(model, payoffs.condition[static_cast<std::size_t>(payoffs.point(i, j))], i + 1,
                                 anchor);
                benchmark::DoNotOptimize(anchor.bound);
            }
    }
    state.SetItemsProcessed(state.iterations() * (nk - 1) * calibration.nz);
}
BENCHMARK(BM_TailAnchors)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The expectations of every candidate, once per sweep.
void BM_FillSweepExpectations(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const Model& model = bench_model(ModelVariant::WithLabor, nk);
    const Table value = start_value_vfi_labor(nk);
    SweepExpectations e = make_sweep_expectations(model);
    for (auto _ : state) {
        fill_sweep_expectations(model, e, value);
        benchmark::DoNotOptimize(e.discounted.data());
    }
}
BENCHMARK(BM_FillSweepExpectations)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace growth::vfi_labor
