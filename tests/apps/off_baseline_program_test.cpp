// The programs off the baseline: calibrations at which egm_labor's stages used
// to fail or stall, a Newton tolerance the rounding cannot meet, the warning
// of a grid too narrow for the solution, and the proof that the baseline
// takes none of the safeguards these need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/apps/program_runs.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

const std::vector<std::string> programs = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The calibration keys of a case of studies/calibration_sweep.toml, at nk 200.
std::vector<std::string> sweep_case(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"--set", "precision=double", "--set", "nz=11",
                                     "--set", "seed=3",           "--set", "nk=200"};
    for (const std::string& key : keys) {
        args.push_back("--set");
        args.push_back(key);
    }
    return args;
}

// Calibrations at which egm_labor's staged method used to end without a
// solution, where vfi_labor solves the same model: the labor read at the
// inverted capital left (0, 1) (beta 0.5: a steady state of 0.05, a grid far
// narrower than the unit of capital the inversion searched either side);
// the stage loop settled at 4.2e-6, above the tolerance (exit 3); the
// endogenous-grid stage's distance was not a number (full depreciation, tau
// 5, shocks of 0.05). Now each converges, by Bellman steps from the stage
// loop's best tables once its passes settle or its stage cannot go on, to
// vfi_labor's solution within the grid's step.
TEST(OffBaseline, EgmLaborConvergesWhereValueIterationDoes) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* handover;  // the console record of the Bellman steps
    } cases[] = {
        {"a small steady state",
         {"--set", "beta=0.5", "--set", "nk=100", "--set", "nz=5"},
         "The stage loop settled above the tolerance: Bellman steps from its best tables."},
        {"a stage loop that settles",
         sweep_case({"beta=0.9358", "tau=0.5", "rho=0.212", "sigma=0.02", "grid_coverage=0.418", "delta=0.01",
                     "alpha=0.422", "theta=0.515"}),
         "The stage loop settled above the tolerance: Bellman steps from its best tables."},
        {"a stage that cannot converge",
         sweep_case({"beta=0.926", "tau=5", "rho=0.426", "sigma=0.05", "grid_coverage=0.159", "delta=1", "alpha=0.357",
                     "theta=0.467"}),
         "The endogenous-grid stage cannot converge: Bellman steps from the best tables."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<double>> g_k;
        for (const std::string program : {"vfi_labor", "egm_labor"}) {
            TempDir dir;
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--summary", "run.json"});
            const ProgramRun run = run_with(program, dir, args);
            ASSERT_EQ(run.exit_status, 0) << program << ": " << run.stderr_text;
            g_k.push_back(numbers_in(dir.file("g_k.txt")));
            if (program != "egm_labor") continue;
            const std::string summary = read_file(dir.file("run.json"));
            EXPECT_TRUE(contains(run.stdout_text, c.handover)) << run.stdout_text;
            EXPECT_TRUE(contains(summary, "\"loop\": \"Bellman steps\",\n      \"iterations\"")) << summary;
            const std::vector<double> grid = numbers_in(dir.file("grid_k.txt"));
            ASSERT_GE(grid.size(), 2u);
            const double step = grid[1] - grid[0];
            ASSERT_EQ(g_k[0].size(), g_k[1].size());
            double largest = 0.0;
            for (std::size_t q = 0; q < g_k[0].size(); ++q)
                largest = std::max(largest, std::fabs(g_k[0][q] - g_k[1][q]));
            EXPECT_LT(largest, 2.0 * step);
        }
    }
}

// A Newton tolerance below the spacing of the iterates (1e-16) can never be
// met by their steps: the labor choice of the labor programs and the capital
// recovery of egm_nolabor end after their bound on steps with status 3 and one
// line naming the solve, in a fraction of a second, where they used to run for
// ever; vfi_nolabor has no Newton solve and converges.
TEST(OffBaseline, ANewtonToleranceTheRoundingCannotMeetEndsWithStatusThree) {
    const struct {
        const char* program;
        const char* solve;  // empty: converges
    } cases[] = {{"vfi_nolabor", ""},
                 {"egm_nolabor", "capital recovery"},
                 {"vfi_labor", "labor choice"},
                 {"egm_labor", "labor choice"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        RunOptions options;
        options.args = {"--set", "nk=100", "--set", "nz=3", "--set", "newton_tolerance=1e-16"};
        options.timeout_seconds = 120;
        const ProgramRun run = run_program(program_path(c.program), dir.path, options);
        const std::string& err = run.stderr_text;
        if (std::string(c.solve).empty()) {
            EXPECT_EQ(run.exit_status, 0) << err;
            continue;
        }
        EXPECT_EQ(run.exit_status, 3) << err;
        EXPECT_EQ(err.rfind(std::string(c.program) + ": " + c.solve + " stopped without converging after 100 steps", 0),
                  0u)
            << err;
        EXPECT_TRUE(contains(err, "newton_tolerance 1.0000000168623835e-16")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        for (const std::string name : {"value.txt", "g_k.txt", "g_c.txt", "g_l.txt", "euler_errors.txt"})
            EXPECT_FALSE(file_exists(dir.file(name))) << name;
    }
}

// Shocks of 0.02 on a grid of k_ss +- 7 %: the simulated path (of a fixed
// seed) runs into the grid's ends, in 180 to 2000 of its 2000 periods. Every program says so on the console, naming the
// key that widens the grid, and records how often in the summary.
TEST(OffBaseline, APathThatReachesTheGridsEdgeIsReported) {
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        TempDir dir;
        const ProgramRun run =
            run_with(program, dir,
                     {"--set", "nk=100", "--set", "nz=5", "--set", "sigma=0.02", "--set", "grid_coverage=0.07", "--set",
                      "sim_length=2000", "--set", "seed=3", "--summary", "run.json"});
        ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
        const std::string& out = run.stdout_text;
        EXPECT_TRUE(contains(out, "Warning: the capital policy reaches the edge of the capital grid in")) << out;
        EXPECT_TRUE(contains(out, "of the 2000 periods of the simulated path (")) << out;
        EXPECT_TRUE(contains(out, "at its upper end): widen it with the key grid_coverage (now 0.07).")) << out;
        const std::string summary = read_file(dir.file("run.json"));
        EXPECT_TRUE(contains(summary, "\"grid_edge_periods\": {")) << summary;
        EXPECT_FALSE(contains(summary, "\"lower\": 0,\n    \"upper\": 0")) << summary;
    }
}

// The default run (on the tests' grid; in the release test build, the
// programs' own) needs none of the safeguards the runs above need: no Newton
// step kept in a bracket, no labor kept in range, no Bellman steps after the
// stage loop, no path at the grid's edge. So they leave its files as they were.
TEST(OffBaseline, TheBaselineTakesNoSafeguard) {
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        TempDir dir;
        const ProgramRun run = run_with(program, dir, on_test_grid({"--summary", "run.json"}));
        ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
        const std::string summary = read_file(dir.file("run.json"));
        EXPECT_TRUE(contains(summary, "\"safeguards\": {}")) << summary;
        EXPECT_FALSE(contains(summary, "Bellman steps")) << summary;
        EXPECT_TRUE(contains(summary, "\"grid_edge_periods\": {\n    \"lower\": 0,\n    \"upper\": 0\n  }")) << summary;
        EXPECT_FALSE(contains(run.stdout_text, "Warning")) << run.stdout_text;
        EXPECT_FALSE(contains(run.stdout_text, "Bellman steps from")) << run.stdout_text;
    }
}

}  // namespace
}  // namespace growth::testing
