// Labor from the intratemporal condition by Newton's method: called for every
// candidate of the grid searches with labor and every trial point of their
// refinements.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_counters.hpp"
#include "bench/model_setup.hpp"
#include "labor/labor_choice.hpp"

namespace {
const growth::Model& model = growth::bench_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth {
namespace {

// Every (k, z) of a coarse sweep of the grid and the chain, with the
// next-period capitals a search around the steady state meets.
struct LaborQueries {
    std::vector<double> k, z, k_next;
};

LaborQueries labor_queries() {
    const Model& setup = model;
    LaborQueries q;
    const std::vector<double>& points = setup.grid.points;
    for (std::size_t i = 0; i < points.size(); i += 50)
        for (std::size_t j = 0; j < setup.chain.z.size(); j += 4)
            for (std::size_t m = i; m < points.size() && m < i + 40; m += 4) {
                q.k.push_back(points[i]);
                q.z.push_back(setup.chain.z[j]);
                q.k_next.push_back(points[m]);
            }
    return q;
}

void BM_SolveLabor(benchmark::State& state) {
    const LaborQueries q = labor_queries();
    for (auto _ : state)
        for (std::size_t n = 0; n < q.k.size(); ++n)
            benchmark::DoNotOptimize(solve_labor(model, q.k_next[n], q.k[n], q.z[n]));
    report_time_per(state, "per_solve", static_cast<double>(q.k.size()));
}
BENCHMARK(BM_SolveLabor);

// With the (k, z) factors formed once, as the searches form them per point.
void BM_SolveLaborCondition(benchmark::State& state) {
    const LaborQueries q = labor_queries();
    std::vector<LaborCondition> conditions;
    for (std::size_t n = 0; n < q.k.size(); ++n) conditions.push_back(labor_condition(model, q.k[n], q.z[n]));
    for (auto _ : state)
        for (std::size_t n = 0; n < q.k.size(); ++n)
            benchmark::DoNotOptimize(solve_labor(model, q.k_next[n], conditions[n]));
    report_time_per(state, "per_solve", static_cast<double>(q.k.size()));
}
BENCHMARK(BM_SolveLaborCondition);

}  // namespace
}  // namespace growth
