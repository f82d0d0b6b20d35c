// One sweep of the value-function iteration without labor, fast and literal,
// early in the iteration (sweep 2, the first with refinement) and late (after
// 300 sweeps, near where the program spends most of its sweeps).
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "apps/vfi_nolabor/value_sweep.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "bench/model_setup.hpp"

namespace growth::vfi_nolabor {
namespace {

struct SweepStart {
    const Model* model;
    Table value;   // the table the next sweep reads
    Table policy;  // what the previous sweep left in the policy
    std::int32_t next_sweep = 1;
};

// The value table after `done` fast sweeps from the driver's starting value.
const SweepStart& sweep_start(std::int32_t nk, std::int32_t done) {
    static std::map<std::pair<std::int32_t, std::int32_t>, SweepStart> cache;
    auto found = cache.find({nk, done});
    if (found != cache.end()) return found->second;
    SweepStart s{&bench_model(ModelVariant::NoLabor, nk), start_value_vfi_nolabor(nk), make_table(nk, calibration.nz),
                 1};
    ValueSweepWork work = make_value_sweep_work(*s.model, SolverSettings{});
    Table next = make_table(nk, calibration.nz);
    for (; s.next_sweep <= done; ++s.next_sweep) {
        value_sweep_nolabor(work, s.next_sweep, s.value, next, s.policy);
        std::swap(s.value, next);
    }
    return cache.emplace(std::make_pair(nk, done), std::move(s)).first->second;
}

void BM_ValueSweepNolabor(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const SweepStart& s = sweep_start(nk, static_cast<std::int32_t>(state.range(1)));
    ValueSweepWork work = make_value_sweep_work(*s.model, SolverSettings{});
    Table new_value = make_table(nk, calibration.nz);
    Table new_policy = s.policy;
    for (auto _ : state) {
        value_sweep_nolabor(work, s.next_sweep, s.value, new_value, new_policy);
        benchmark::DoNotOptimize(new_value.data.data());
    }
}

void BM_ValueSweepNolaborLiteral(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const SweepStart& s = sweep_start(nk, static_cast<std::int32_t>(state.range(1)));
    Table new_value = make_table(nk, calibration.nz);
    Table new_policy = s.policy;
    for (auto _ : state) {
        value_sweep_nolabor_literal(*s.model, s.next_sweep, s.value, new_value, new_policy);
        benchmark::DoNotOptimize(new_value.data.data());
    }
}

// Arguments: grid points, sweeps done before the timed one.
BENCHMARK(BM_ValueSweepNolabor)
    ->ArgNames({"nk", "done"})
    ->Args({200, 1})
    ->Args({200, 300})
    ->Args({1000, 1})
    ->Args({1000, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ValueSweepNolaborLiteral)
    ->ArgNames({"nk", "done"})
    ->Args({200, 1})
    ->Args({200, 300})
    ->Args({1000, 1})
    ->Args({1000, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What every sweep shares, filled once per sweep.
void BM_FillSweepTables(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const SweepStart& s = sweep_start(nk, 1);
    SweepTables tables = make_sweep_tables(*s.model);
    for (auto _ : state) {
        fill_sweep_tables(tables, s.value);
        benchmark::DoNotOptimize(tables.window_max.data());
    }
}
BENCHMARK(BM_FillSweepTables)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace growth::vfi_nolabor
