// The stages of egm_labor on the program's grid, each timed from the tables the
// solve hands it: the fixed-labor stage from the starting value, the first
// Bellman step with an empty payoff store and a later one with a filled store,
// the policy inversion and the endogenous-grid stage of the first pass.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/egm_labor/bellman_step_labor.hpp"
#include "apps/egm_labor/invert_capital_policy.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "apps/egm_labor/iterate_egm_labor.hpp"
#include "apps/egm_labor/stage_sequence.hpp"
#include "bench/model_setup.hpp"

namespace growth {
namespace {

constexpr std::int32_t bench_nk = 1000;

struct FirstPass {
    ModelSetup setup = make_model_setup(bench_nk, ModelVariant::WithLabor);
    Table fixed_value;  // after the fixed-labor stage
    Table value, g_l, g_k, g_c;  // after the first Bellman step
    Table endo_capital;          // after the inversion
    double sup_norm = 0.0;
    BellmanCandidates store;     // as the first Bellman step left it
};

const FirstPass& first_pass() {
    static const FirstPass pass = [] {
        FirstPass p;
        const std::int32_t nk = p.setup.nk;
        std::string transcript;
        TextSink console = memory_sink(transcript);
        p.fixed_value = make_table(nk, calibration.nz);
        fill_initial_value(p.fixed_value);
        iterate_egm_fixed_labor(console, p.fixed_value, p.setup.grid, nk, p.setup.chain.z, p.setup.chain.transition,
                                steady_state_labor.l_ss);
        p.value = p.fixed_value;
        p.g_l = make_table(nk, calibration.nz);
        p.g_k = make_table(nk, calibration.nz);
        p.g_c = make_table(nk, calibration.nz);
        p.store = make_bellman_candidates(nk, calibration.nz);
        bellman_step_labor(console, p.value, p.g_k, p.g_c, p.g_l, p.sup_norm, p.setup.grid.points.data(), nk,
                           p.setup.chain.z, p.setup.chain.transition, p.store);
        p.endo_capital = make_table(nk, calibration.nz);
        invert_capital_policy_table(p.endo_capital, p.setup.grid.points.data(), p.g_k, nk);
        return p;
    }();
    return pass;
}

void BM_iterate_egm_fixed_labor(benchmark::State& state) {
    const ModelSetup setup = make_model_setup(bench_nk, ModelVariant::WithLabor);
    std::int32_t iterations = 0;
    for (auto _ : state) {
        std::string transcript;
        TextSink console = memory_sink(transcript);
        Table value = make_table(bench_nk, calibration.nz);
        fill_initial_value(value);
        iterations = iterate_egm_fixed_labor(console, value, setup.grid, bench_nk, setup.chain.z,
                                             setup.chain.transition, steady_state_labor.l_ss);
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_iterate_egm_fixed_labor)->Unit(benchmark::kMillisecond)->Iterations(1);

void bellman_step(benchmark::State& state, bool stored) {
    const FirstPass& p = first_pass();
    for (auto _ : state) {
        state.PauseTiming();
        std::string transcript;
        TextSink console = memory_sink(transcript);
        Table value = stored ? p.value : p.fixed_value;
        Table g_l = p.g_l, g_k = p.g_k, g_c = p.g_c;
        BellmanCandidates store = stored ? p.store : make_bellman_candidates(bench_nk, calibration.nz);
        double sup_norm = 0.0;
        state.ResumeTiming();
        bellman_step_labor(console, value, g_k, g_c, g_l, sup_norm, p.setup.grid.points.data(), bench_nk,
                           p.setup.chain.z, p.setup.chain.transition, store);
        state.counters["stored_MB"] = static_cast<double>(stored_payoff_bytes(store)) / 1e6;
        state.counters["candidates"] = static_cast<double>(stored_candidate_count(store));
    }
}
void BM_bellman_step_labor_empty_store(benchmark::State& state) { bellman_step(state, false); }
void BM_bellman_step_labor_filled_store(benchmark::State& state) { bellman_step(state, true); }
BENCHMARK(BM_bellman_step_labor_empty_store)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_bellman_step_labor_filled_store)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_invert_capital_policy_table(benchmark::State& state) {
    const FirstPass& p = first_pass();
    Table endo_capital = make_table(bench_nk, calibration.nz);
    for (auto _ : state) {
        invert_capital_policy_table(endo_capital, p.setup.grid.points.data(), p.g_k, bench_nk);
        benchmark::DoNotOptimize(endo_capital.data.data());
    }
}
BENCHMARK(BM_invert_capital_policy_table)->Unit(benchmark::kMillisecond);

void BM_iterate_egm_labor(benchmark::State& state) {
    const FirstPass& p = first_pass();
    std::int32_t iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string transcript;
        TextSink console = memory_sink(transcript);
        Table value = p.value;
        for (double& v : value.data) v = v / derived::one_minus_beta;
        Table endo_capital = p.endo_capital;
        state.ResumeTiming();
        iterations = iterate_egm_labor(console, value, p.setup.grid.points.data(), bench_nk, p.setup.chain.z,
                                       p.setup.chain.transition, endo_capital, p.g_l, p.sup_norm);
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_iterate_egm_labor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace growth
