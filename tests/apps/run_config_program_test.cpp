// The programs' options and model keys, run as a user runs them: a file that
// restates the defaults, --print-config read back, other calibrations (one
// with a known solution), bad input refused before any work, and a loop that
// cannot converge ended with status 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/shock_chain.hpp"
#include "tests/apps/program_runs.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

const std::vector<std::string> programs = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"};

// The transcript without what changes from run to run: the times and the
// mean error along the path, whose seed is the time of day.
std::string steady_transcript(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    bool skip_next = false;
    for (std::string line; std::getline(in, line);) {
        if (skip_next) {
            skip_next = false;
            continue;
        }
        if (line.find("mean euler") != std::string::npos) skip_next = true;
        if (line.find("Elapsed") != std::string::npos || line.find("CPU time") != std::string::npos ||
            line.find("user time") != std::string::npos)
            continue;
        out += line + "\n";
    }
    return out;
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RunConfig, AFileRestatingEveryDefaultGivesTodaysFilesAndTranscript) {
    const std::string program = "egm_nolabor";
    TempDir plain, restated;
    // On the tests' grid: the printed file restates it with every default.
    const ProgramRun printed = run_with(program, plain, on_test_grid({"--print-config"}));
    ASSERT_EQ(printed.exit_status, 0) << printed.stderr_text;
    EXPECT_TRUE(std::filesystem::is_empty(plain.path));
    write_text(restated.file("defaults.toml"), printed.stdout_text);

    const ProgramRun a = run_with(program, plain, on_test_grid());
    const ProgramRun b = run_with(program, restated, {"--config", "defaults.toml"});
    ASSERT_EQ(a.exit_status, 0) << a.stderr_text;
    ASSERT_EQ(b.exit_status, 0) << b.stderr_text;
    EXPECT_EQ(steady_transcript(a.stdout_text), steady_transcript(b.stdout_text));
    for (const std::string name :
         {"Tauchen.txt", "transition.txt", "grid_k.txt", "euler_errors.txt", "value.txt", "g_c.txt", "g_k.txt"})
        EXPECT_EQ(read_file(plain.file(name)), read_file(restated.file(name))) << name;
}

TEST(RunConfig, PrintConfigReadsBackToTheSameConfiguration) {
    TempDir dir;
    const std::vector<std::string> sets = {
        "--set", "beta=0.95",         "--set", "tau=1.5", "--set", "nz=15",
        "--set", "precision=double",  "--set", "seed=77", "--set", "max_iterations=5000",
        "--set", "output_format=both"};
    std::vector<std::string> args = sets;
    args.push_back("--print-config");
    const ProgramRun first = run_with("vfi_labor", dir, args);
    ASSERT_EQ(first.exit_status, 0) << first.stderr_text;
    EXPECT_NE(first.stdout_text.find("beta = 0.94999999999999996"), std::string::npos) << first.stdout_text;
    write_text(dir.file("run.toml"), first.stdout_text);
    const ProgramRun second = run_with("vfi_labor", dir, {"--config", "run.toml", "--print-config"});
    ASSERT_EQ(second.exit_status, 0) << second.stderr_text;
    EXPECT_EQ(first.stdout_text, second.stdout_text);

    // With the same seed the two runs are the same run, to the path's mean error.
    TempDir a, b;
    write_text(b.file("run.toml"), first.stdout_text);
    const ProgramRun ra = run_with("egm_nolabor", a, {"--set", "beta=0.95", "--set", "seed=77", "--set", "nk=60"});
    const ProgramRun printed =
        run_with("egm_nolabor", a, {"--set", "beta=0.95", "--set", "seed=77", "--set", "nk=60", "--print-config"});
    write_text(b.file("same.toml"), printed.stdout_text);
    const ProgramRun rb = run_with("egm_nolabor", b, {"--config", "same.toml"});
    ASSERT_EQ(ra.exit_status, 0) << ra.stderr_text;
    ASSERT_EQ(rb.exit_status, 0) << rb.stderr_text;
    const std::string mean = "the mean euler equation errors on the simulated path is";
    const auto mean_of = [&](const std::string& t) { return t.substr(t.find(mean), mean.size() + 40); };
    EXPECT_EQ(mean_of(ra.stdout_text), mean_of(rb.stdout_text));
    EXPECT_EQ(read_file(a.file("g_k.txt")), read_file(b.file("g_k.txt")));
}

// beta 0.95, 15 states, 300 points, tau 1.5: every program converges with small
// Euler errors, and the two methods of each model agree within the grid's accuracy.
TEST(RunConfig, AnotherCalibrationConvergesAndTheMethodsAgree) {
    const std::vector<std::string> args = {"--set", "beta=0.95", "--set", "nz=15",
                                           "--set", "nk=300",    "--set", "tau=1.5"};
    std::vector<std::vector<double>> g_k;
    double step = 0.0;
    for (const std::string& program : programs) {
        TempDir dir;
        const ProgramRun run = run_with(program, dir, args);
        ASSERT_EQ(run.exit_status, 0) << program << run.stderr_text;
        const std::string marker = "the maximun euler equation error is";
        const std::size_t at = run.stdout_text.find(marker);
        ASSERT_NE(at, std::string::npos) << program;
        EXPECT_LT(std::stod(run.stdout_text.substr(at + marker.size() + 2)), -2.5) << program;
        g_k.push_back(numbers_in(dir.file("g_k.txt")));
        EXPECT_EQ(g_k.back().size(), 300u * 15u) << program;
        const std::vector<double> grid = numbers_in(dir.file("grid_k.txt"));
        step = grid[1] - grid[0];
    }
    for (std::size_t model = 0; model < 2; ++model) {
        const std::vector<double>& vfi = g_k[2 * model];
        const std::vector<double>& egm = g_k[2 * model + 1];
        ASSERT_EQ(vfi.size(), egm.size());
        double largest = 0.0;
        for (std::size_t q = 0; q < vfi.size(); ++q) largest = std::max(largest, std::fabs(vfi[q] - egm[q]));
        EXPECT_LT(largest, 2.0 * step) << programs[2 * model] << " against " << programs[2 * model + 1];
    }
}

// The value function of log utility with full depreciation on the run's own
// shock chain: V(k, z_j) = a_j + F log k, with F = alpha/(1 - alpha beta)
// (times theta with labor) and a = (I - beta P)^-1 b, b_j the constant terms of
// one period's utility and of the continuation value at the closed-form policy.
std::vector<std::vector<double>> closed_form_value(const std::vector<double>& grid, const ShockChain& chain, double a,
                                                   double b, double th, bool labor) {
    const std::int32_t nz = static_cast<std::int32_t>(chain.z.size());
    const double l = labor ? th * (1 - a) / (th * (1 - a) + (1 - th) * (1 - a * b)) : 1.0;
    const double u_weight = labor ? th : 1.0;
    const double slope = u_weight * a / (1 - a * b);
    // (I - beta P) a = b by Gaussian elimination (nz is small).
    std::vector<std::vector<double>> m(nz, std::vector<double>(nz + 1));
    for (std::int32_t j = 0; j < nz; ++j) {
        const double log_output = chain.z[j] + (1 - a) * std::log(l);
        m[j][nz] = u_weight * (std::log(1 - a * b) + log_output) + (labor ? (1 - th) * std::log(1 - l) : 0.0) +
                   b * slope * (std::log(a * b) + log_output);
        for (std::int32_t q = 0; q < nz; ++q) m[j][q] = (j == q ? 1.0 : 0.0) - b * chain.transition(j + 1, q + 1);
    }
    for (std::int32_t p = 0; p < nz; ++p)
        for (std::int32_t r = 0; r < nz; ++r) {
            if (r == p) continue;
            const double f = m[r][p] / m[p][p];
            for (std::int32_t q = p; q <= nz; ++q) m[r][q] -= f * m[p][q];
        }
    std::vector<std::vector<double>> v(grid.size(), std::vector<double>(nz));
    for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::int32_t j = 0; j < nz; ++j) v[i][j] = m[j][nz] / m[j][j] + slope * std::log(grid[i]);
    return v;
}

// Log utility with full depreciation has the closed-form policy
// g_k = alpha beta exp(z) k^alpha l^(1-alpha), labor constant at
// theta(1-alpha) / (theta(1-alpha) + (1-theta)(1-alpha beta)) (1 without
// labor), and the closed-form value above: each program's value and policies
// must be theirs. The value is the one check from outside that the period
// payoff is right (a wrong constant in it leaves the policies as they are).
// At the baseline's parameters, and in the growth model of a widely used
// value-iteration benchmark (alpha 1/3, beta 0.95, a grid k_ss(1 +- 0.5)),
// where a Newton step of egm_nolabor's capital recovery would leave the
// positive capitals.
TEST(RunConfig, LogUtilityWithFullDepreciationGivesTheClosedFormSolution) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        double alpha, beta, rho, sigma, width;
        std::int32_t nz;
        double policy_tolerance;  // relative: about the grid's step
    };
    const std::vector<std::string> log_full = {"--set", "tau=1",  "--set", "delta=1",
                                               "--set", "nk=200", "--set", "sim_length=1000"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), log_full.begin(), log_full.end());
        return more;
    };
    const Case cases[] = {
        {"the baseline's parameters", with({"--set", "nz=7"}), calibration.alpha, calibration.beta, calibration.rho,
         calibration.sigma, calibration.tauchen_width, 7, 2.5e-3},
        {"the benchmark's model",
         with({"--set", "precision=double", "--set", "alpha=0.3333333333333333", "--set", "beta=0.95", "--set", "nz=5",
               "--set", "grid_coverage=0.5", "--set", "rho=0.95", "--set", "sigma=0.0021857492994394397", "--set",
               "tauchen_width=3"}),
         0.3333333333333333, 0.95, 0.95, 0.0021857492994394397, 3.0, 5, 5e-3},
    };
    const double th = calibration.theta;
    for (const Case& c : cases) {
        ShockChain chain = make_shock_chain(c.nz);
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, c.rho, c.sigma, c.nz, c.width);
        const double a = c.alpha, b = c.beta;
        // The value iteration stops within beta/(1-beta) tolerance of its fixed
        // point (scaled form); a wrong term of the payoff is off by tenths.
        const double value_tolerance = 2.0 * b / (1.0 - b) * calibration.tolerance + 1e-5;
        for (const std::string& program : programs) {
            SCOPED_TRACE(std::string(c.what) + ", " + program);
            TempDir dir;
            const ProgramRun run = run_with(program, dir, c.args);
            ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
            const bool labor = program.find("nolabor") == std::string::npos;
            const double l = labor ? th * (1 - a) / (th * (1 - a) + (1 - th) * (1 - a * b)) : 1.0;
            const std::vector<double> grid = numbers_in(dir.file("grid_k.txt"));
            const std::vector<double> g_k = numbers_in(dir.file("g_k.txt"));
            const std::vector<double> value = numbers_in(dir.file("value.txt"));
            ASSERT_EQ(g_k.size(), grid.size() * c.nz);
            ASSERT_EQ(value.size(), grid.size() * c.nz);
            const std::vector<std::vector<double>> exact_value = closed_form_value(grid, chain, a, b, th, labor);
            // egm_nolabor writes V itself, the others (1-beta) V.
            const double scale = program == "egm_nolabor" ? 1.0 : 1.0 - b;
            double worst = 0.0, worst_value = 0.0;
            for (std::size_t i = 0; i < grid.size(); ++i)
                for (std::int32_t j = 0; j < c.nz; ++j) {
                    const double exact = a * b * std::exp(chain.z[j]) * std::pow(grid[i], a) * std::pow(l, 1 - a);
                    worst = std::max(worst, std::fabs(g_k[i * c.nz + j] - exact) / exact);
                    worst_value =
                        std::max(worst_value, std::fabs(value[i * c.nz + j] / scale - exact_value[i][j]) * (1.0 - b));
                }
            EXPECT_LT(worst, c.policy_tolerance);
            EXPECT_LT(worst_value, value_tolerance);
            if (labor) {
                double labor_worst = 0.0;
                for (const double x : numbers_in(dir.file("g_l.txt")))
                    labor_worst = std::max(labor_worst, std::fabs(x - l));
                EXPECT_LT(labor_worst, 1e-3);
            }
        }
    }
}

struct BadInput {
    const char* what;
    std::vector<std::string> args;
    std::string file;     // written to bad.toml when not empty
    const char* message;  // part of the one line on standard error
};

TEST(RunConfig, BadInputIsRefusedBeforeAnyWork) {
    std::string deep_keys = "a";
    for (int level = 0; level < 50000; ++level) deep_keys += ".a";
    deep_keys += " = 1\n";
    const BadInput cases[] = {
        {"unknown key", {"--set", "betta=0.9"}, "", "unknown key 'betta' (did you mean 'beta'?)"},
        {"unknown key in a file", {"--config", "bad.toml"}, "nk = 100\nsigmma = 0.01\n", "did you mean 'sigma'?"},
        {"wrong type", {"--set", "nz=2.5"}, "", "key 'nz' must be an integer"},
        {"text for a real", {"--set", "beta=high"}, "", "key 'beta' must be a real number"},
        {"out of range", {"--set", "beta=1"}, "", "key 'beta' out of range: 0 < beta < 1"},
        {"rounds out of range", {"--set", "grid_coverage=0.99999999"}, "", "0 < grid_coverage < 1"},
        {"too few points", {"--set", "nk=9"}, "", "10 <= nk"},
        {"negative tau", {"--set", "tau=-2"}, "", "tau > 0"},
        {"unit root", {"--set", "rho=1"}, "", "-1 < rho < 1"},
        {"not a number", {"--set", "sigma=nan"}, "", "key 'sigma' must be a finite number"},
        {"unknown word", {"--set", "output_format=csv"}, "", "\"text\", \"hdf5\" or \"both\""},
        {"no equals sign", {"--set", "beta"}, "", "expected KEY=VALUE"},
        {"malformed file", {"--config", "bad.toml"}, "beta = 0.95\nalpha = = 3\n", "bad.toml:2:"},
        {"missing file", {"--config", "none.toml"}, "", "none.toml"},
        {"folder that cannot be made", {"--output-dir", "/proc/no/such"}, "", "cannot create the output folder"},
        {"beyond single precision", {"--set", "tau=1e308"}, "", "key 'tau' must be a finite number in single"},
        {"nothing near an unknown key", {"--set", "zzzz=1"}, "", "unknown key 'zzzz' (--help lists the keys)"},
        {"a table of keys", {"--config", "bad.toml"}, "[grid]\nnk = 100\n", "bad.toml:1:1: unknown table '[grid]'"},
        {"keys nested thousands deep", {"--config", "bad.toml"}, deep_keys, "bad.toml:1: keys nested more than 64"},
        {"a folder as the configuration", {"--config", "."}, "", ".: cannot be read: it is a folder"},
        {"a line break in --set", {"--set", "nk=120\nnz=3"}, "", "holds a line break"},
        {"an unknown option", {"--bogus"}, "", "--bogus (vfi_nolabor --help lists the options)"},
        {"a summary into no folder", {"--summary", "no/such/run.json"}, "", "the folder"},
        {"a summary in place of a result", {"--summary", "g_k.txt"}, "", "would replace the result file g_k.txt"},
        {"a summary in place of a folder", {"--summary", "."}, "", "names a folder, not a file"},
    };
    for (const BadInput& c : cases) {
        TempDir dir;
        if (!c.file.empty()) write_text(dir.file("bad.toml"), c.file);
        const ProgramRun run = run_with("vfi_nolabor", dir, c.args);
        EXPECT_EQ(run.exit_status, 2) << c.what;
        EXPECT_NE(run.stderr_text.find(c.message), std::string::npos) << c.what << ": " << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << c.what;
        EXPECT_TRUE(run.stdout_text.empty()) << c.what;
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            entries += e.path().filename() != "bad.toml";
        EXPECT_EQ(entries, 0u) << c.what;
    }
}

TEST(RunConfig, OutputDirIsCreatedAndTakesTheFiles) {
    TempDir dir;
    const ProgramRun run =
        run_with("egm_nolabor", dir, {"--set", "nk=50", "--output-dir", "out/nested", "--summary", "run.json"});
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_TRUE(file_exists(dir.file("out/nested/g_k.txt")));
    EXPECT_FALSE(file_exists(dir.file("g_k.txt")));
    // The summary's path is taken before the run enters the output folder.
    EXPECT_NE(read_file(dir.file("run.json")).find("\"converged\": true"), std::string::npos);
}

// A loop that cannot converge (a grid far too small, a cap far too low) ends
// with status 3, saying which loop stopped, and writes no solution tables.
TEST(RunConfig, ALoopThatCannotConvergeEndsWithStatusThree) {
    for (const std::string& program : programs) {
        TempDir dir;
        const ProgramRun run = run_with(program, dir, {"--set", "nk=40", "--set", "max_iterations=3"});
        EXPECT_EQ(run.exit_status, 3) << program << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("stopped without converging after 3 iterations"), std::string::npos)
            << program << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("tolerance"), std::string::npos) << program;
        for (const std::string name : {"value.txt", "g_k.txt", "g_c.txt", "g_l.txt", "euler_errors.txt"})
            EXPECT_FALSE(file_exists(dir.file(name))) << program << " " << name;
    }
}

// Calibrations at which a solution or its Euler errors come out not a number
// (shocks of a standard deviation of one, a chain a thousand standard
// deviations wide, output almost without capital), or too large for the
// fields of its file (written as asterisks): the run is no success. It ends
// with status 1 and one line naming the table (or figure) and its first bad
// point, and writes no solution table.
TEST(RunConfig, ASolutionThatIsNotFiniteIsNoSuccess) {
    const struct {
        const char* program;
        const char* key;
        const char* message;
    } cases[] = {
        {"vfi_labor", "sigma=1", "the solution table euler_errors is not finite: not a number at capital point 1 of"},
        {"vfi_nolabor", "tauchen_width=1e4", "the solution table euler_errors is not finite"},
        {"vfi_nolabor", "sigma=1", "the solution table value does not fit the fields of value.txt: -1e+08 at capital "
                                   "point 1 of 200, shock state 1 of 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.key);
        TempDir dir;
        const ProgramRun run =
            run_with(c.program, dir, {"--set", "nk=200", "--set", "nz=5", "--set", c.key, "--summary", "run.json"});
        EXPECT_EQ(run.exit_status, 1) << run.stderr_text;
        const std::string& err = run.stderr_text;
        EXPECT_NE(err.find(std::string(c.program) + ": error: " + c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(run.stdout_text.find("End of the program"), std::string::npos);
        for (const std::string name : {"value.txt", "g_k.txt", "g_c.txt", "g_l.txt", "euler_errors.txt"})
            EXPECT_FALSE(file_exists(dir.file(name))) << name;
        const std::string summary = read_file(dir.file("run.json"));
        EXPECT_NE(summary.find("\"converged\": false"), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"exit_status\": 1"), std::string::npos) << summary;
    }
}

// A run without a cap that ended with status 3: one line naming the loop, the
// reason and the tolerance, no solution tables, a summary that says so.
void expect_ended_with_status_three(const ProgramRun& run, const TempDir& dir, const std::string& loop_prefix,
                                    const std::string& reason) {
    EXPECT_EQ(run.exit_status, 3) << run.stderr_text;
    const std::string& err = run.stderr_text;
    EXPECT_EQ(err.rfind(loop_prefix + " stopped without converging after ", 0), 0u) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    EXPECT_NE(err.find("tolerance 9.9999999747524271e-07"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string name : {"value.txt", "g_k.txt", "g_c.txt", "g_l.txt", "euler_errors.txt"})
        EXPECT_FALSE(file_exists(dir.file(name))) << name;
    const std::string summary = read_file(dir.file("run.json"));
    EXPECT_NE(summary.find("\"converged\": false"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"exit_status\": 3"), std::string::npos) << summary;
}

// Grids on which a value iteration, without any cap, enters an exact cycle: two
// shock states and a few capital points, where the distance never falls below
// the tolerance and the sweeps come back to an earlier sweep's tables. The loop
// ends as soon as they repeat bit for bit (some thousands of sweeps in, a
// fraction of a second), with status 3 and no solution tables.
TEST(RunConfig, AValueIterationThatCyclesEndsWithStatusThree) {
    const struct {
        const char* program;
        const char* nk;
    } cases[] = {{"vfi_nolabor", "12"}, {"vfi_labor", "24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " at nk " + c.nk + ", nz 2");
        TempDir dir;
        const ProgramRun run =
            run_with(c.program, dir, {"--set", std::string("nk=") + c.nk, "--set", "nz=2", "--summary", "run.json"});
        expect_ended_with_status_three(run, dir, std::string(c.program) + ": value iteration",
                                       "(its tables repeat those after iteration ");
    }
}

// Grids on which egm_labor's stage loop settles above the tolerance: ten and
// thirty capital points, two shock states, where the distance of the Bellman
// step after a pass settles at some 5e-6 and then moves only in its last bits.
// The stage loop hands over to Bellman steps from its best tables; on ten
// points they converge, on thirty they stall in their turn (their distance
// settles at 4.2e-6, the tables never repeating) and end once they have made
// no real new low for their floor of steps (a tenth of a second), with status
// 3 and no solution tables.
TEST(RunConfig, AStageLoopThatSettlesHandsOverToBellmanStepsThatConvergeOrEndWithStatusThree) {
    {
        TempDir dir;
        const ProgramRun run = run_with("egm_labor", dir, {"--set", "nk=10", "--set", "nz=2", "--summary", "run.json"});
        EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
        EXPECT_NE(read_file(dir.file("run.json")).find("\"loop\": \"Bellman steps\""), std::string::npos);
    }
    TempDir dir;
    const ProgramRun run = run_with("egm_labor", dir, {"--set", "nk=30", "--set", "nz=2", "--summary", "run.json"});
    expect_ended_with_status_three(run, dir, "egm_labor: Bellman steps",
                                   "(stalled: its distance has not fallen below 4.207");
}

}  // namespace
}  // namespace growth::testing
