// The fast value iteration against its literal form: the same tables bit for
// bit and the same transcript, on grids fine enough not to cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <unistd.h>

#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "common/calibration.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/solver_error.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"
#include "labor/labor_choice.hpp"
#include "labor/starting_values_labor.hpp"
#include "labor/utility_labor.hpp"
#include "tests/support/full_console.hpp"
#include "tests/support/test_model.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth::vfi_labor {
namespace {

// The baseline model on a grid of nk points.
struct Problem {
    Model model;
    std::int32_t nk;

    explicit Problem(std::int32_t n) : model(testing::model_with_nk(ModelVariant::WithLabor, n)), nk(n) {}
};

struct Solution {
    Table value, g_k, g_c, g_l;
    std::string transcript;
};

using Solver = void (*)(const Model&, const SolverSettings&, TextSink&, Table&, Table&, Table&, Table&);

Solution solve(Solver solver, const Problem& problem) {
    Solution s{make_table(problem.nk, calibration.nz, initial_value_vfi_labor),
               make_table(problem.nk, calibration.nz),
               make_table(problem.nk, calibration.nz),
               make_table(problem.nk, calibration.nz),
               {}};
    TextSink console = memory_sink(s.transcript);
    solver(problem.model, SolverSettings{}, console, s.value, s.g_k, s.g_c, s.g_l);
    return s;
}

bool same_bits(const Table& a, const Table& b) {
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

void expect_same(const Solution& fast, const Solution& literal) {
    EXPECT_TRUE(same_bits(fast.value, literal.value));
    EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
    EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
    EXPECT_TRUE(same_bits(fast.g_l, literal.g_l));
    EXPECT_EQ(fast.transcript, literal.transcript);
}

using testing::several_threads;
using testing::ThreadsForRegions;

Solution solve_with_threads(int threads, const Problem& problem) {
    const ThreadsForRegions use(threads);
    return solve(iterate_value_labor, problem);
}

TEST(IterateValueLabor, SameBitsWithAnyNumberOfThreads) {
#ifndef SOLVER_OPENMP
    GTEST_SKIP() << "the single-threaded build has no threads to compare";
#endif
    const Problem problem(150);
    const Solution one = solve_with_threads(1, problem);
    for (const int threads : several_threads) {
        SCOPED_TRACE(threads);
        expect_same(solve_with_threads(threads, problem), one);
    }
}

TEST(IterateValueLabor, FastFormEqualsLiteralFormBitForBit) {
    // Fine enough for the refinement to settle (a 21-point grid cycles forever).
    const Problem problem(150);
    expect_same(solve(iterate_value_labor, problem), solve(iterate_value_labor_literal, problem));
}

// Every form of the utility (the tail bound has one for each) and labor driven
// toward its bounds, on grids of their own; the third one's grid search cycles
// between choices forever, so both forms are held to the same first sweeps.
// The later ones have grids long enough for the searches to start further up
// than their start index (a certificate that the candidates below rise),
// including a grid so narrow that the values are nearly flat, and odd sizes;
// they are held to their first sweeps too, where the choices still move.
TEST(IterateValueLabor, FastFormEqualsLiteralFormForEveryFormOfTheUtility) {
    struct Form {
        const char* name;
        double tau;
        double theta;
        std::int32_t nk;
        std::int32_t nz;
        double grid_coverage;
        std::int64_t sweeps;  // the cap on the sweeps (0: none)
    };
    const double coverage = calibration.grid_coverage;
    const Form forms[] = {{"log", 1.0, calibration.theta, 60, 9, coverage, 0},
                          {"tau 0.5", 0.5, calibration.theta, 60, 9, coverage, 0},
                          {"tau 5, theta 0.8", 5.0, 0.8, 45, 9, coverage, 300},
                          {"tau 2, long grid", 2.0, calibration.theta, 151, 5, coverage, 40},
                          {"log, long grid", 1.0, calibration.theta, 127, 3, coverage, 40},
                          {"tau 1.5, long grid", 1.5, calibration.theta, 133, 4, coverage, 40},
                          {"tau 3, long grid", 3.0, calibration.theta, 101, 5, coverage, 40},
                          {"tau 2, nearly flat values", 2.0, calibration.theta, 117, 3, 0.002, 40}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Calibration c = calibration;
        c.tau = form.tau;
        c.theta = form.theta;
        c.nk = form.nk;
        c.nz = form.nz;
        c.grid_coverage = form.grid_coverage;
        const Model m = build_model(c, ModelVariant::WithLabor);
        SolverSettings settings;
        settings.max_iterations = form.sweeps;
        Solution results[2];
        bool converged[2];
        const Solver solvers[2] = {iterate_value_labor, iterate_value_labor_literal};
        for (int s = 0; s < 2; ++s) {
            Solution& r = results[s];
            r.value = make_table(c.nk, c.nz, vfi_labor_start(m));
            r.g_k = make_table(c.nk, c.nz);
            r.g_c = r.g_k;
            r.g_l = r.g_k;
            TextSink console = memory_sink(r.transcript);
            converged[s] = true;
            try {
                solvers[s](m, settings, console, r.value, r.g_k, r.g_c, r.g_l);
            } catch (const NotConverged&) {
                converged[s] = false;
            }
        }
        EXPECT_EQ(converged[0], form.sweeps == 0);
        EXPECT_EQ(converged[1], converged[0]);
        expect_same(results[0], results[1]);
    }
}

TEST(IterateValueLabor, CoarseGridUsesGridPointsOnly) {
    // With at most 20 points nothing is refined: every choice is a grid point
    // with the labor solved for it, and consumption follows from both.
    const Problem problem(20);
    const Solution fast = solve(iterate_value_labor, problem);
    expect_same(fast, solve(iterate_value_labor_literal, problem));
    const Model& model = problem.model;
    const double* grid = model.grid.points.data();
    for (std::int32_t i = 1; i <= problem.nk; ++i) {
        for (std::int32_t j = 1; j <= calibration.nz; ++j) {
            const double k_next = fast.g_k(i, j);
            const double* hit = std::find(grid, grid + problem.nk, k_next);
            ASSERT_NE(hit, grid + problem.nk) << i << ", " << j;
            const double z = model.chain.z[j - 1];
            EXPECT_EQ(fast.g_l(i, j), solve_labor(model, k_next, grid[i - 1], z));
            EXPECT_EQ(fast.g_c(i, j), consumption_with_labor(model, grid[i - 1], z, fast.g_l(i, j), k_next));
        }
    }
    EXPECT_NE(fast.transcript.find("Successfully converged with sup_norm"), std::string::npos);
}

TEST(IterateValueLabor, ValueThatIsNotANumberEndsTheRunAfterOneSweep) {
    alarm(120);  // a sweep loop that never ends kills the test
    const Problem problem(150);
    struct Run {
        Solver solver;
        int threads;
    };
    std::vector<Run> runs = {{iterate_value_labor_literal, 1}, {iterate_value_labor, 1}};
    for (const int threads : several_threads) runs.push_back({iterate_value_labor, threads});
    for (const Run& run : runs) {
        SCOPED_TRACE(run.threads);
        const ThreadsForRegions use(run.threads);
        Table value = make_table(problem.nk, calibration.nz, initial_value_vfi_labor);
        value(5, 3) = std::numeric_limits<double>::quiet_NaN();
        Table g_k = make_table(problem.nk, calibration.nz), g_c = g_k, g_l = g_k;
        std::string transcript;
        TextSink console = memory_sink(transcript);
        EXPECT_THROW(run.solver(problem.model, SolverSettings{}, console, value, g_k, g_c, g_l), SolverDiverged);
        // The sweep's progress record is printed before the run ends.
        EXPECT_EQ(transcript.rfind(" Iteration =           1 sup_norm =", 0), 0u) << transcript;
        EXPECT_EQ(transcript.find("Iteration =           2"), std::string::npos);
    }
    alarm(0);
}

// A console that cannot take the first sweep's record ends the iteration on
// every thread and reaches the caller.
TEST(IterateValueLabor, FailuresEndTheStageWithAnyNumberOfThreads) {
    alarm(120);  // a sweep whose threads wait for one another forever kills the test
    const Problem problem(60);
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        const ThreadsForRegions use(threads);
        Table value = make_table(problem.nk, calibration.nz, initial_value_vfi_labor);
        Table g_k = make_table(problem.nk, calibration.nz), g_c = g_k, g_l = g_k;
        testing::FullConsole console;
        ASSERT_TRUE(console.opened());
        EXPECT_THROW(iterate_value_labor(problem.model, SolverSettings{}, console.sink, value, g_k, g_c, g_l),
                     OutputError);
    }
    alarm(0);
}

}  // namespace
}  // namespace growth::vfi_labor
