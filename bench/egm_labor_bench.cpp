// The stages of egm_labor, fast and literal: the fixed-labor endogenous-grid
// stage and the endogenous-grid stage with labor policy (time per iteration),
// one Bellman step with labor, and the policy inversion over one column. Each
// starts from the tables the program hands it at that point of its solve.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "apps/egm_labor/bellman_step_labor.hpp"
#include "apps/egm_labor/invert_capital_policy.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "apps/egm_labor/iterate_egm_labor.hpp"
#include "apps/egm_labor/stage_sequence.hpp"
#include "bench/bench_counters.hpp"
#include "bench/model_setup.hpp"
#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {
namespace {

// The program's tables after the fixed-labor stage (the first Bellman step's
// input) and after that step (the input of the first pass).
struct StageInputs {
    const Model* model = nullptr;
    Table fixed_value;           // value after the fixed-labor stage, times 1-beta
    Table value, g_k, g_c, g_l;  // after the first Bellman step
    double sup_norm = 0.0;
    Table endo_capital;    // the policy inversion of g_k
    Table unscaled_value;  // value / (1-beta), what the pass's stage reads
};

const StageInputs& stage_inputs(std::int32_t nk) {
    static std::map<std::int32_t, StageInputs> cache;
    auto found = cache.find(nk);
    if (found != cache.end()) return found->second;
    StageInputs s;
    s.model = &bench_model(ModelVariant::WithLabor, nk);
    const Model& model = *s.model;
    std::string transcript;
    TextSink console = memory_sink(transcript);
    s.fixed_value = make_table(nk, calibration.nz);
    fill_initial_value(model, s.fixed_value);
    iterate_egm_fixed_labor(model, SolverSettings{}, console, s.fixed_value, steady_state_labor.l_ss);
    s.value = s.fixed_value;
    s.g_k = make_table(nk, calibration.nz);
    s.g_c = make_table(nk, calibration.nz);
    s.g_l = make_table(nk, calibration.nz);
    BellmanCandidates candidates = make_bellman_candidates(nk, calibration.nz);
    bellman_step_labor(model, console, s.value, s.g_k, s.g_c, s.g_l, s.sup_norm, candidates);
    s.endo_capital = make_table(nk, calibration.nz);
    invert_capital_policy_table(s.endo_capital, model.grid.points.data(), s.g_k, nk);
    s.unscaled_value = s.value;
    for (double& v : s.unscaled_value.data) v = v / derived::one_minus_beta;
    return cache.emplace(nk, std::move(s)).first->second;
}

template <bool literal>
void fixed_labor_stage(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const Model& model = bench_model(ModelVariant::WithLabor, nk);
    std::string transcript;
    std::int32_t iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        transcript.clear();
        TextSink console = memory_sink(transcript);
        Table value = make_table(nk, calibration.nz);
        fill_initial_value(model, value);
        state.ResumeTiming();
        iterations =
            literal ? iterate_egm_fixed_labor_literal(model, SolverSettings{}, console, value, steady_state_labor.l_ss)
                    : iterate_egm_fixed_labor(model, SolverSettings{}, console, value, steady_state_labor.l_ss);
    }
    report_count(state, "iterations", iterations);
    report_time_per(state, "per_iteration", iterations);
}
void BM_IterateEgmFixedLabor(benchmark::State& state) { fixed_labor_stage<false>(state); }
void BM_IterateEgmFixedLaborLiteral(benchmark::State& state) { fixed_labor_stage<true>(state); }
BENCHMARK(BM_IterateEgmFixedLabor)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterateEgmFixedLaborLiteral)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first Bellman step of the solve. Cold: every candidate the scan needs is
// computed, as in the program's first step; warm: a later step, which finds
// the records of the states' rising runs the first one kept.
template <int form>  // 0 cold, 1 warm, 2 literal
void bellman_step(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    const Model& model = *s.model;
    std::string transcript;
    BellmanCandidates warm = make_bellman_candidates(nk, calibration.nz);
    if (form == 1) {
        TextSink console = memory_sink(transcript);
        Table value = s.fixed_value, g_k = make_table(nk, calibration.nz), g_c = g_k, g_l = g_k;
        double sup_norm = 0.0;
        bellman_step_labor(model, console, value, g_k, g_c, g_l, sup_norm, warm);
    }
    for (auto _ : state) {
        state.PauseTiming();
        transcript.clear();
        TextSink console = memory_sink(transcript);
        Table value = s.fixed_value, g_k = make_table(nk, calibration.nz), g_c = g_k, g_l = g_k;
        double sup_norm = 0.0;
        BellmanCandidates cold = make_bellman_candidates(nk, calibration.nz);
        state.ResumeTiming();
        if (form == 2)
            bellman_step_labor_literal(model, console, value, g_k, g_c, g_l, sup_norm);
        else
            bellman_step_labor(model, console, value, g_k, g_c, g_l, sup_norm, form == 0 ? cold : warm);
        benchmark::DoNotOptimize(value.data.data());
    }
}
void BM_BellmanStepLabor(benchmark::State& state) { bellman_step<0>(state); }
void BM_BellmanStepLaborStored(benchmark::State& state) { bellman_step<1>(state); }
void BM_BellmanStepLaborLiteral(benchmark::State& state) { bellman_step<2>(state); }
BENCHMARK(BM_BellmanStepLabor)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BellmanStepLaborStored)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BellmanStepLaborLiteral)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The inversion of the capital policy of the middle shock state at every grid
// point through the single-point entries (the fast one is the table's fallback
// for nodes that are not increasing; it checks the nodes on every
// interpolation).
template <void (*invert)(double&, double, const double*, const double*, std::int32_t, double)>
void invert_column(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    const double* points = s.model->grid.points.data();
    const double* policy = s.g_k.column((calibration.nz + 1) / 2).data();
    std::vector<double> out(static_cast<std::size_t>(nk));
    for (auto _ : state) {
        for (std::int32_t i = 0; i < nk; ++i)
            invert(out[static_cast<std::size_t>(i)], points[i], points, policy, nk, 1.0);
        benchmark::DoNotOptimize(out.data());
    }
    report_time_per(state, "per_point", nk);
}
void BM_InvertCapitalPolicyColumn(benchmark::State& state) { invert_column<invert_capital_policy>(state); }
void BM_InvertCapitalPolicyColumnLiteral(benchmark::State& state) {
    invert_column<invert_capital_policy_literal>(state);
}
BENCHMARK(BM_InvertCapitalPolicyColumn)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_InvertCapitalPolicyColumnLiteral)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole table, as a pass of the stage loop inverts it: the fast form with
// its per-column hint, and the literal form point by point as the literal
// stage sequence calls it.
void BM_InvertCapitalPolicyTable(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    Table endo_capital = make_table(nk, calibration.nz);
    for (auto _ : state) {
        invert_capital_policy_table(endo_capital, s.model->grid.points.data(), s.g_k, nk);
        benchmark::DoNotOptimize(endo_capital.data.data());
    }
    report_time_per(state, "per_column", calibration.nz);
}
void BM_InvertCapitalPolicyTableLiteral(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    const double* points = s.model->grid.points.data();
    Table endo_capital = make_table(nk, calibration.nz);
    for (auto _ : state) {
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= calibration.nz; ++j)
                invert_capital_policy_literal(endo_capital(i, j), points[i - 1], points, s.g_k.column(j).data(), nk);
        benchmark::DoNotOptimize(endo_capital.data.data());
    }
    report_time_per(state, "per_column", calibration.nz);
}
BENCHMARK(BM_InvertCapitalPolicyTable)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvertCapitalPolicyTableLiteral)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The endogenous-grid stage of the first pass, to its convergence.
template <bool literal>
void labor_policy_stage(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    std::string transcript;
    std::int32_t iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        transcript.clear();
        TextSink console = memory_sink(transcript);
        Table value = s.unscaled_value;
        Table endo_capital = s.endo_capital;
        state.ResumeTiming();
        iterations = literal ? iterate_egm_labor_literal(*s.model, SolverSettings{}, console, value, endo_capital,
                                                         s.g_l, s.sup_norm)
                             : iterate_egm_labor(*s.model, SolverSettings{}, console, value, endo_capital, s.g_l,
                                                 s.sup_norm);
    }
    report_count(state, "iterations", iterations);
    report_time_per(state, "per_iteration", iterations);
}
void BM_IterateEgmLabor(benchmark::State& state) { labor_policy_stage<false>(state); }
void BM_IterateEgmLaborLiteral(benchmark::State& state) { labor_policy_stage<true>(state); }
BENCHMARK(BM_IterateEgmLabor)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterateEgmLaborLiteral)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interpolation of a stage: increasing queries that move little from one
// to the next, against the general fast form.
template <void (*many)(const double*, const double*, const double*, std::int32_t, double*)>
void stage_interpolation(benchmark::State& state) {
    const auto nk = static_cast<std::int32_t>(state.range(0));
    const StageInputs& s = stage_inputs(nk);
    const std::int32_t j = (calibration.nz + 1) / 2;
    std::vector<double> out(static_cast<std::size_t>(nk));
    for (auto _ : state) {
        many(s.model->grid.points.data(), s.g_l.column(j).data(), s.endo_capital.column(j).data(), nk, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    report_time_per(state, "per_query", nk);
}
void BM_InterpLinearManyHinted(benchmark::State& state) { stage_interpolation<interp_linear_many_hinted>(state); }
void BM_InterpLinearManyOnStage(benchmark::State& state) { stage_interpolation<interp_linear_many>(state); }
BENCHMARK(BM_InterpLinearManyHinted)->Arg(1000);
BENCHMARK(BM_InterpLinearManyOnStage)->Arg(1000);

}  // namespace
}  // namespace growth::egm_labor
