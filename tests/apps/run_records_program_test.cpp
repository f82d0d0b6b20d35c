// What a run records of itself, in summary.json and solution.h5: the same
// final figures in both, a configuration that runs again as the same run, and
// null for what a run that stopped did not compute.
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

// Only the first test below goes through this whole list; the other two each name a single
// program.
const std::vector<std::string> programs = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"};

// The extra arguments go after the two grid settings, so a call with {"--set", "beta=0.95"} passes
// six arguments in all.
std::vector<std::string> small_grid(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--set", "nk=150", "--set", "nz=5"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Json read_json(const std::string& path) {
    return Json::parse(read_file(path));
}

TEST(RunRecords, TheSolutionFileRecordsTheFinalFiguresTheSummaryDoes) {
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const TempDir dir;
        const ProgramRun run = run_program(
            program_path(program), dir.path,
            {.args = small_grid({"--set", "output_format=both", "--summary", "run.json"})});
        // A failed ASSERT returns from the test body, so the programs after this one in the list
        // are not run.
        ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
        const Json summary = read_json(dir.file("run.json"));
        const Hdf5Reader h5(dir.file("solution.h5"));
        ASSERT_TRUE(h5.open());
        // An attribute that is absent reads as an empty vector, as the max_iterations check below
        // relies on. Comparing with a one-element vector therefore checks both presence and value.
        EXPECT_EQ(h5.flags("converged"), std::vector<int>{1});
        EXPECT_EQ(h5.integers("exit_status"), std::vector<std::int64_t>{0});
        ASSERT_EQ(h5.reals("cpu_seconds").size(), 1u);
        EXPECT_GT(h5.reals("cpu_seconds")[0], 0.0);
        // The doubles are compared exactly, so the summary must print enough digits for the parsed
        // number to be the stored one.
        EXPECT_EQ(h5.reals("cpu_seconds")[0], summary["cpu_seconds"].get<double>());
        EXPECT_EQ(h5.strings("files"), summary["files"].get<std::vector<std::string>>());
        // The solution file lists itself, and comes last. The list must therefore be complete when
        // it is written into that file.
        EXPECT_EQ(h5.strings("files").back(), "solution.h5");
        EXPECT_EQ(h5.reals("max_euler_error")[0], summary["max_euler_error"].get<double>());
        // The seed the clock gave is recorded as the seed it was.
        EXPECT_EQ(h5.integers("seed"), std::vector<std::int64_t>{summary["configuration"]["seed"].get<std::int64_t>()});
        EXPECT_TRUE(h5.integers("max_iterations").empty()) << "no cap: no attribute";
    }
}

// The configuration as TOML, with the keys that have no value left out.
std::string as_toml(const Json& configuration) {
    std::string text;
    for (const auto& [key, value] : configuration.items()) {
        // TOML has no null, so a key without a value can only be expressed by its absence.
        if (value.is_null()) continue;
        // JSON and TOML write plain numbers, booleans and simple strings alike, so dump() serves
        // for a flat configuration: beta 0.95 with a null max_iterations gives the single line
        // "beta = 0.95". A nested object would not come out as TOML.
        text += key + " = " + value.dump() + "\n";
    }
    return text;
}

std::string mean_error_line(const std::string& transcript) {
    const std::string marker = "the mean euler equation errors on the simulated path is";
    const std::size_t at = transcript.find(marker);
    // The 40 characters after the marker take in the figure printed behind it; substr stops early
    // if the transcript ends first.
    return at == std::string::npos ? std::string() : transcript.substr(at, marker.size() + 40);
}

// A run seeded from the clock, run again from its summary's configuration:
// the same result files and the same path.
TEST(RunRecords, ARecordedConfigurationRunsAgainAsTheSameRun) {
    const TempDir first, again;
    const ProgramRun run = run_program(program_path("egm_labor"), first.path,
                                       {.args = small_grid({"--set", "beta=0.95", "--summary", "run.json"})});
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    const Json configuration = read_json(first.file("run.json"))["configuration"];
    EXPECT_TRUE(configuration["max_iterations"].is_null());
    // Without a recorded seed the rerun would have none to repeat, and the path comparison below
    // would mean nothing.
    ASSERT_TRUE(configuration["seed"].is_number_integer());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the rerun reads it.
    std::ofstream(again.file("run.toml")) << as_toml(configuration);
    // No --set is given here: the grid, beta and the seed have to come from run.toml.
    const ProgramRun rerun =
        run_program(program_path("egm_labor"), again.path, {.args = {"--config", "run.toml", "--summary", "run.json"}});
    ASSERT_EQ(rerun.exit_status, 0) << rerun.stderr_text;
    EXPECT_EQ(read_json(again.file("run.json"))["configuration"], configuration);
    // Two transcripts that both lack the marker would give equal empty strings, so the line must
    // first be shown to exist.
    EXPECT_FALSE(mean_error_line(run.stdout_text).empty());
    EXPECT_EQ(mean_error_line(rerun.stdout_text), mean_error_line(run.stdout_text));
    for (const std::string name : {"grid_k.txt", "value.txt", "g_k.txt", "g_l.txt", "euler_errors.txt"})
        EXPECT_EQ(read_file(again.file(name)), read_file(first.file(name))) << name;
}

TEST(RunRecords, ARunThatStopsRecordsNullForWhatItDidNotCompute) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exit_status;
    } cases[] = {
        {"a loop at its cap", {"--set", "max_iterations=1"}, 3},
        {"a solver that fails", {"--set", "tau=0.01"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so the summary read below cannot be one left by the case
        // before.
        const TempDir dir;
        std::vector<std::string> args = small_grid(c.args);
        args.insert(args.end(), {"--summary", "run.json"});
        const ProgramRun run = run_program(program_path("egm_nolabor"), dir.path, {.args = args});
        ASSERT_EQ(run.exit_status, c.exit_status) << run.stderr_text;
        const Json summary = read_json(dir.file("run.json"));
        // Whether the run converged is known even when it stops, so this is false and not null.
        EXPECT_EQ(summary["converged"], false);
        for (const char* figure : {"elapsed_seconds", "mean_euler_error", "max_euler_error"})
            EXPECT_TRUE(summary[figure].is_null()) << figure << " = " << summary[figure];
        EXPECT_TRUE(summary["cpu_seconds"].is_number());
        // empty() holds for a null as well as for an array without elements.
        EXPECT_TRUE(summary["files"].empty());
        EXPECT_FALSE(summary["message"].get<std::string>().empty());
    }
}

}  // namespace
}  // namespace growth::testing
