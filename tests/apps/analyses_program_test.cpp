// The analyses and the shock processes as a user runs them, in all four
// programs: the moments, impulse responses and ergodic distribution in their
// files, the summary and solution.h5; none of it without the keys; the two
// methods of a model agreeing; Rouwenhorst's chain and a chain file; a chain
// file that is not a chain refused before any work.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/hdf5_reader.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

using Json = nlohmann::json;

const std::vector<std::string> programs = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"};

bool with_labor(const std::string& program) {
    return program.find("_labor") != std::string::npos;
}

ProgramRun run(const std::string& program, const TempDir& dir, std::vector<std::string> more) {
    std::vector<std::string> args = {"--set", "nk=150", "--set", "nz=5", "--set", "seed=11", "--summary", "run.json"};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options;
    options.args = args;
    options.timeout_seconds = 600;
    return run_program(program_path(program), dir.path, options);
}

const std::vector<std::string> all_analyses = {"--set", "moments=true",      "--set", "moment_periods=20000",
                                               "--set", "irf_periods=12",    "--set", "distribution=true",
                                               "--set", "output_format=both"};

TEST(Analyses, EveryProgramWritesThemToItsFilesSummaryAndSolutionFile) {
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const TempDir dir;
        const ProgramRun r = run(program, dir, all_analyses);
        ASSERT_EQ(r.exit_status, 0) << r.stderr_text;
        const Json summary = Json::parse(read_file(dir.file("run.json")));
        const std::vector<std::string> names =
            with_labor(program) ? std::vector<std::string>{"y", "c", "i", "k", "l"}
                                : std::vector<std::string>{"y", "c", "i", "k"};

        // The summary: every variable's moments, every response, the distribution.
        const Json& moments = summary["moments"];
        EXPECT_EQ(moments["periods"], 20000);
        EXPECT_EQ(moments["seed"], 11);
        for (const std::string& v : names) {
            EXPECT_GT(moments[v]["std"].get<double>(), 0.0) << v;
            EXPECT_GT(moments[v]["hp"]["std"].get<double>(), 0.0) << v;
            EXPECT_LE(std::fabs(moments[v]["autocorrelation"].get<double>()), 1.0) << v;
            ASSERT_EQ(summary["irf"][v].size(), 12u) << v;
        }
        EXPECT_FALSE(moments.contains("l") && !with_labor(program));
        EXPECT_EQ(moments["y"]["relative_std"], 1.0);
        EXPECT_EQ(moments["y"]["correlation_with_y"], 1.0);
        EXPECT_NEAR(summary["irf"]["k"][0].get<double>(), 0.0, 1e-12);  // capital is given on impact
        EXPECT_GT(summary["irf"]["y"][0].get<double>(), 0.0);
        const Json& distribution = summary["distribution"];
        const double mean = distribution["mean_capital"].get<double>();
        EXPECT_LT(distribution["capital_p01"].get<double>(), mean);
        EXPECT_GT(distribution["capital_p99"].get<double>(), mean);
        EXPECT_EQ(distribution["leans_on_edge"], false);
        // The responses start from the mean of the search's first stage.
        EXPECT_NEAR(summary["irf"]["start_capital"].get<double>() / mean, 1.0, 1e-5);

        // The files, in the list of files written, each with its table.
        const std::vector<std::string> files = summary["files"].get<std::vector<std::string>>();
        const std::vector<std::string> tail(files.end() - 4, files.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"moments.txt", "irf.txt", "distribution.txt", "solution.h5"}));
        const Records moments_file = split_records(read_file(dir.file("moments.txt")));
        EXPECT_TRUE(moments_file.all_crlf);
        EXPECT_EQ(moments_file.lines.size(), 5 + names.size());
        EXPECT_EQ(split_records(read_file(dir.file("irf.txt"))).lines.size(), 4u + 12u);
        EXPECT_EQ(split_records(read_file(dir.file("distribution.txt"))).lines.size(), 6u + 150u);

        // solution.h5: the same figures.
        const Hdf5Reader h5(dir.file("solution.h5"));
        ASSERT_TRUE(h5.open());
        const auto [moment_dims, moment_values] = h5.dataset("moments");
        EXPECT_EQ(moment_dims, (std::vector<hsize_t>{names.size(), 9}));
        EXPECT_EQ(moment_values[1], moments["y"]["std"].get<double>());
        EXPECT_EQ(h5.dataset_strings("moments", "variables"), names);
        const auto [irf_dims, irf_values] = h5.dataset("irf");
        EXPECT_EQ(irf_dims, (std::vector<hsize_t>{12, names.size()}));
        EXPECT_EQ(irf_values[0], summary["irf"]["y"][0].get<double>());
        const auto [mass_dims, mass] = h5.dataset("distribution");
        EXPECT_EQ(mass_dims, (std::vector<hsize_t>{150, 5}));
        double total = 0.0;
        for (const double x : mass) total += x;
        EXPECT_NEAR(total, 1.0, 1e-12);
        EXPECT_EQ(h5.dataset_reals("distribution", "mean_capital"), std::vector<double>{mean});

        // The console says what was found.
        EXPECT_NE(r.stdout_text.find("the mean capital of the ergodic distribution is"), std::string::npos);
    }
}

// Each analysis is the same whether or not the others are asked for: the
// impulse responses start from the same mean capital with or without the
// distribution, and the distribution does not depend on them.
TEST(Analyses, EachIsTheSameWithOrWithoutTheOthers) {
    const TempDir alone_irf, alone_distribution, both;
    ASSERT_EQ(run("egm_labor", alone_irf, {"--set", "irf_periods=6"}).exit_status, 0);
    ASSERT_EQ(run("egm_labor", alone_distribution, {"--set", "distribution=true"}).exit_status, 0);
    ASSERT_EQ(run("egm_labor", both, {"--set", "irf_periods=6", "--set", "distribution=true", "--set", "moments=true"})
                  .exit_status,
              0);
    const Json a = Json::parse(read_file(alone_irf.file("run.json")));
    const Json b = Json::parse(read_file(alone_distribution.file("run.json")));
    const Json c = Json::parse(read_file(both.file("run.json")));
    EXPECT_EQ(a["irf"], c["irf"]);
    EXPECT_EQ(b["distribution"], c["distribution"]);
    EXPECT_EQ(read_file(alone_irf.file("irf.txt")), read_file(both.file("irf.txt")));
    EXPECT_EQ(read_file(alone_distribution.file("distribution.txt")), read_file(both.file("distribution.txt")));
}

// Without the keys nothing of it: no file, no field, no line.
TEST(Analyses, NoneWithoutTheKeys) {
    const TempDir dir;
    const ProgramRun r = run("egm_nolabor", dir, {"--set", "output_format=both"});
    ASSERT_EQ(r.exit_status, 0) << r.stderr_text;
    const Json summary = Json::parse(read_file(dir.file("run.json")));
    for (const char* key : {"moments", "irf", "distribution"}) EXPECT_FALSE(summary.contains(key)) << key;
    for (const char* file : {"moments.txt", "irf.txt", "distribution.txt"}) EXPECT_FALSE(file_exists(dir.file(file)));
    const Hdf5Reader h5(dir.file("solution.h5"));
    EXPECT_TRUE(h5.dataset("moments").second.empty());
    EXPECT_EQ(r.stdout_text.find("ergodic"), std::string::npos);
}

// The two methods of a model solve the same economy: their moments agree
// (the standard deviation of log output within 1 %), and so do their
// impulse responses on impact.
TEST(Analyses, TheTwoMethodsOfAModelAgree) {
    for (const auto& [vfi, egm] : {std::pair<std::string, std::string>{"vfi_nolabor", "egm_nolabor"},
                                   std::pair<std::string, std::string>{"vfi_labor", "egm_labor"}}) {
        SCOPED_TRACE(vfi);
        const TempDir a, b;
        const std::vector<std::string> keys = {"--set", "moments=true", "--set", "irf_periods=4"};
        ASSERT_EQ(run(vfi, a, keys).exit_status, 0);
        ASSERT_EQ(run(egm, b, keys).exit_status, 0);
        const Json first = Json::parse(read_file(a.file("run.json")));
        const Json second = Json::parse(read_file(b.file("run.json")));
        const double std_a = first["moments"]["y"]["std"].get<double>();
        const double std_b = second["moments"]["y"]["std"].get<double>();
        EXPECT_NEAR(std_a / std_b, 1.0, 0.01);
        EXPECT_NEAR(first["irf"]["y"][0].get<double>() / second["irf"]["y"][0].get<double>(), 1.0, 0.01);
    }
}

// Rouwenhorst's chain and a chain file: announced, listed in Tauchen.txt's
// layout (rho, sigma, n; the states; the rows; the cumulative rows), nz from
// the file.
TEST(ShockProcesses, RouwenhorstAndAChainFileRunInEveryProgram) {
    const TempDir files;
    std::ofstream(files.file("chain.toml")) << "states = [-0.03, -0.01, 0.01, 0.03]\n"
                                                "transition = [[0.9, 0.1, 0, 0], [0.05, 0.9, 0.05, 0],\n"
                                                "              [0, 0.05, 0.9, 0.05], [0, 0, 0.1, 0.9]]\n";
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const TempDir rouwenhorst, chain;
        const ProgramRun r = run(program, rouwenhorst, {"--set", "shock_process=rouwenhorst", "--set", "rho=0.99"});
        ASSERT_EQ(r.exit_status, 0) << r.stderr_text;
        EXPECT_NE(r.stdout_text.find("For the stochastic shock, Rouwenhorst`s method with"), std::string::npos);
        // Three titles and rho, sigma, n; the 5 states, 3 a line; two titles; 2 x 5 rows of 2 lines.
        EXPECT_EQ(split_records(read_file(rouwenhorst.file("Tauchen.txt"))).lines.size(), 27u);

        const ProgramRun f = run(program, chain,
                                 {"--set", "shock_process=file", "--set", "shock_file=" + files.file("chain.toml"),
                                  "--set", "nz=4", "--set", "distribution=true"});
        ASSERT_EQ(f.exit_status, 0) << f.stderr_text;
        EXPECT_NE(f.stdout_text.find("the chain of shock_file with"), std::string::npos);
        const Json summary = Json::parse(read_file(chain.file("run.json")));
        EXPECT_EQ(summary["configuration"]["nz"], 4);
        EXPECT_EQ(summary["configuration"]["shock_file"], files.file("chain.toml"));
        const std::vector<std::string> listing = split_records(read_file(chain.file("Tauchen.txt"))).lines;
        ASSERT_GT(listing.size(), 3u);
        EXPECT_EQ(listing[0], " rho, sigma, n");
        EXPECT_NE(listing[3].find("-3.0000000000000"), std::string::npos) << listing[3];
    }
}

// A chain that is not one is refused before any work: exit 2, one message
// naming the key, the file and the row, nothing written.
TEST(ShockProcesses, AChainFileThatIsNotAChainIsRefused) {
    const TempDir dir;
    std::ofstream(dir.file("chain.toml")) << "states = [0.0, 0.1]\ntransition = [[0.5, 0.5], [0.7, 0.2]]\n";
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const TempDir out;
        RunOptions options;
        options.args = {"--set", "shock_process=file", "--set", "shock_file=" + dir.file("chain.toml"), "--output-dir",
                        out.file("o")};
        const ProgramRun r = run_program(program_path(program), out.path, options);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_NE(r.stderr_text.find("key 'shock_file'"), std::string::npos) << r.stderr_text;
        EXPECT_NE(r.stderr_text.find("transition row 2 sums to 0.8999999999999999, off 1 by 0.1"), std::string::npos) << r.stderr_text;
        EXPECT_TRUE(r.stdout_text.empty());
        EXPECT_FALSE(file_exists(out.file("o")));
    }
}

}  // namespace
}  // namespace growth::testing
