// What the analyses of a solution cost at the programs' grid (nk = 1000, nz =
// 41), single thread: the moments of a 100,000-period path, the impulse
// responses, the ergodic distribution, and the two halves of one step of the
// distribution. Each starts from the policies egm_nolabor and egm_labor
// converge to; BM_Solve* times those solves, the measure of the 5 % budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "apps/egm_labor/stage_sequence.hpp"
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "bench/model_setup.hpp"
#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/economy_path.hpp"
#include "common/ergodic_distribution.hpp"
#include "common/impulse_response.hpp"
#include "common/moments.hpp"
#include "common/period_figures.hpp"
#include "common/shock_mixing.hpp"
#include "common/solver_settings.hpp"
#include "common/text_sink.hpp"

namespace growth {
namespace {

// Runs a full solve with default settings and returns its policies. The solver's console output
// goes to a local string, so it does not mix with the benchmark's own report. Without labor the
// value table is first replaced by a start value; with labor the solver receives it as
// make_policies left it.
Policies solve(ModelVariant variant) {
    const Model& model = bench_model(variant);
    std::string transcript;
    TextSink console = memory_sink(transcript);
    Policies policies = make_policies(model);
    if (variant == ModelVariant::NoLabor) {
        policies.value = start_value_egm_nolabor(model.nk());
        egm_nolabor::iterate_egm_nolabor(model, SolverSettings{}, console, policies.value, policies.g_k, policies.g_c);
    } else {
        // The labor solver needs this table to write to, but nothing here reads it afterwards, so
        // it is dropped on return.
        Table endo_capital = make_table(model.nk(), model.nz());
        egm_labor::solve_egm_labor(model, SolverSettings{}, console, policies.value, policies.g_k, policies.g_c,
                                   policies.g_l, endo_capital);
    }
    return policies;
}

// Keeps one solution per variant for the whole run. The first call solves both variants, whichever
// is asked for, so callers must make it before their timing loop; later calls return a reference
// that stays valid.
const Policies& solved(ModelVariant variant) {
    static const Policies nolabor = solve(ModelVariant::NoLabor);
    static const Policies labor = solve(ModelVariant::WithLabor);
    return variant == ModelVariant::WithLabor ? labor : nolabor;
}

// Maps the first benchmark argument to a variant: 0 is the model without labor, any other value
// the one with it.
ModelVariant variant_of(const benchmark::State& state) {
    return state.range(0) != 0 ? ModelVariant::WithLabor : ModelVariant::NoLabor;
}

// Calls solve rather than solved, because the cached policies would leave nothing to time. Table
// allocation is part of the measured time.
void BM_SolveEgm(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(solve(variant_of(state)).g_k.data.data());
}
// A fixed count of three solves per variant, instead of letting the library repeat until its
// minimum time is reached.
BENCHMARK(BM_SolveEgm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Moments(benchmark::State& state) {
    const Model& model = bench_model(variant_of(state));
    const Policies& policies = solved(variant_of(state));
    for (auto _ : state) {
        // Built anew in each iteration, so every one simulates from the same draw state and does
        // the same work.
        UniformDrawState draws{12345, true, 0};
        std::vector<std::vector<double>> levels = simulate_economy(model, policies, 1000, 100000, draws);
        // Takes as many leading names as there are simulated series, since the variants may differ
        // in that number. It must come before levels is moved from below.
        const std::vector<std::string> names(period_variable_names.begin(),
                                             period_variable_names.begin() + static_cast<std::ptrdiff_t>(levels.size()));
        benchmark::DoNotOptimize(path_moments(std::move(levels), names, 1600.0).data());
    }
}
BENCHMARK(BM_Moments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain statistics and the lottery are rebuilt inside the loop, so the time covers everything
// needed to get from the policies to the distribution. The label shows the step count of the last
// iteration.
void BM_ErgodicDistribution(benchmark::State& state) {
    const Model& model = bench_model(variant_of(state));
    const Policies& policies = solved(variant_of(state));
    std::int64_t steps = 0;
    for (auto _ : state) {
        const ChainStatistics shocks = chain_statistics(model.chain);
        const CapitalLottery lottery = capital_lottery(policies.g_k, model.grid.points);
        const ErgodicDistribution ergodic = ergodic_distribution(model, policies.g_k, lottery, shocks);
        steps = ergodic.search.iterations;
        benchmark::DoNotOptimize(ergodic.mass.data.data());
    }
    // A label, not a counter: the CSV output takes no counter that only some rows have.
    state.SetLabel("steps=" + std::to_string(steps));
}
BENCHMARK(BM_ErgodicDistribution)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The distribution's first stage and the responses from its mean: what irf_periods costs.
void BM_ImpulseResponses(benchmark::State& state) {
    const Model& model = bench_model(variant_of(state));
    const Policies& policies = solved(variant_of(state));
    for (auto _ : state) {
        const ChainStatistics shocks = chain_statistics(model.chain);
        const CapitalLottery lottery = capital_lottery(policies.g_k, model.grid.points);
        // Only the mean capital of this distribution is used, as the starting point of the
        // responses.
        const ErgodicDistribution rough = rough_ergodic_distribution(model, policies.g_k, lottery, shocks);
        const DistributionFigures figures = distribution_figures(rough, model.grid.points);
        benchmark::DoNotOptimize(
            impulse_responses(model, policies, lottery, shocks, figures.mean_capital, state.range(1)).responses.data());
    }
}
// Each pair holds the variant and the number handed to impulse_responses as its last argument.
BENCHMARK(BM_ImpulseResponses)->Args({0, 40})->Args({1, 40})->Unit(benchmark::kMillisecond)->UseRealTime();

// Gives mix_shocks the four-parameter signature that the template below expects, by fixing its row
// range to the whole column.
void mix_all_rows(const Matrix& transition, const double* moved, double* out, std::int32_t nk) {
    mix_shocks(transition, moved, out, nk, RowRange{0, nk});
}

// The function is a template argument, so both forms run under the same loop on the same input.
template <void (*mix)(const Matrix&, const double*, double*, std::int32_t)>
void shock_mixing(benchmark::State& state) {
    const Model& model = bench_model(ModelVariant::NoLabor);
    // Dividing the transition's entry count by nz and multiplying by nk gives one cell per point
    // and state: 41 * 41 / 41 * 1000 = 41000. At 1/41000 each, the cells sum to one up to
    // rounding. The fill value is written for that grid and does not follow a change of nk or nz.
    std::vector<double> moved(model.chain.transition.data.size() / static_cast<std::size_t>(model.nz()) *
                                  static_cast<std::size_t>(model.nk()),
                              1.0 / 41000.0),
        out(moved.size());
    for (auto _ : state) {
        mix(model.chain.transition, moved.data(), out.data(), model.nk());
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_MixShocks(benchmark::State& state) { shock_mixing<mix_all_rows>(state); }
void BM_MixShocksLiteral(benchmark::State& state) { shock_mixing<mix_shocks_literal>(state); }
BENCHMARK(BM_MixShocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixShocksLiteral)->Unit(benchmark::kMicrosecond);

// The lottery is built before the loop, so only the move itself is timed. The result is not fed
// back: each iteration moves from the same buffer.
void BM_MoveCapital(benchmark::State& state) {
    const Model& model = bench_model(ModelVariant::NoLabor);
    const CapitalLottery lottery = capital_lottery(solved(ModelVariant::NoLabor).g_k, model.grid.points);
    std::vector<double> from(lottery.cells.size(), 1.0 / 41000.0), to(from.size());
    for (auto _ : state) {
        move_capital(lottery, from.data(), to.data());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MoveCapital)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace growth

namespace growth {
namespace {

// One step of the converged distribution itself, tails and all.
void BM_DistributionStep(benchmark::State& state) {
    const Model& model = bench_model(ModelVariant::NoLabor);
    const Policies& policies = solved(ModelVariant::NoLabor);
    const CapitalLottery lottery = capital_lottery(policies.g_k, model.grid.points);
    // Solved once, outside the timing. Unlike the uniform mass used above, this one has the uneven
    // spread of a real solution, including very small entries that can change the cost of the
    // arithmetic.
    const ErgodicDistribution ergodic = ergodic_distribution(model, policies.g_k, lottery, chain_statistics(model.chain));
    std::vector<double> scratch(ergodic.mass.data.size()), to(scratch.size());
    for (auto _ : state) {
        // The converged mass is const and is the source every time, so iterations do not drift
        // away from it.
        advance_distribution(lottery, model.chain.transition, ergodic.mass.data, scratch, to);
        benchmark::DoNotOptimize(to.data());
    }
    std::int64_t tiny = 0;
    // Counts the nonzero cells below the smallest normal double, each comparison adding 0 or 1:
    // 1e-310 counts, while 0.0 and 1e-300 do not. The counter helps to explain a step time that
    // differs from the uniform case.
    for (const double v : ergodic.mass.data) tiny += v != 0.0 && std::fabs(v) < 2.2250738585072014e-308;
    state.counters["subnormal_cells"] = static_cast<double>(tiny);
}
BENCHMARK(BM_DistributionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace growth

