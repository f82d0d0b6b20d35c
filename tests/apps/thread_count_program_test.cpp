// The OpenMP build's programs leave the same bytes with any number of threads:
// each program runs with 1 and with 4 threads in two folders, and every file
// and every record of the transcript must agree, except the records of the
// clocks and the mean error along the simulated path (its draws are seeded
// from the time of day).
//
// Registered only in a build with SOLVER_OPENMP, under the label "threads".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

struct ThreadRun {
    TempDir dir;
    ProgramRun run;
};

void run_with_threads(ThreadRun& out, const std::string& program, int threads) {
    RunOptions options;
    options.args = on_test_grid();
    options.env = {{"OMP_NUM_THREADS", std::to_string(threads)}};
    out.run = run_program(program_path(program), out.dir.path, options);
}

std::vector<std::string> file_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The transcript with the records that differ from run to run whatever the
// threads do replaced by a mark.
std::vector<std::string> comparable_records(const std::string& transcript) {
    std::vector<std::string> lines = split_records(transcript).lines;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (contains(lines[r], "Elapsed time") || contains(lines[r], "seconds of CPU time") ||
            contains(lines[r], "seconds of user time"))
            lines[r] = "<clock>";
        else if (contains(lines[r], "on the simulated path is") && r + 1 < lines.size())
            lines[++r] = "<mean error along the path>";
    }
    return lines;
}

class ThreadCount : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadCount, SameFilesAndTranscriptWithOneAndFourThreads) {
    const std::string program = GetParam();
    ThreadRun one, four;
    run_with_threads(one, program, 1);
    run_with_threads(four, program, 4);
    ASSERT_EQ(one.run.exit_status, 0) << one.run.stderr_text;
    ASSERT_EQ(four.run.exit_status, 0) << four.run.stderr_text;
    EXPECT_EQ(four.run.stderr_text, one.run.stderr_text);

    const std::vector<std::string> names = file_names(one.dir.path);
    EXPECT_GE(names.size(), 7u);
    EXPECT_EQ(file_names(four.dir.path), names);
    for (const std::string& name : names) {
        const std::string a = read_file(one.dir.file(name));
        const std::string b = read_file(four.dir.file(name));
        EXPECT_FALSE(a.empty()) << name;
        // Not EXPECT_EQ on the texts: a difference would print megabytes.
        if (a != b) {
            const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
            ADD_FAILURE() << name << " differs from byte " << (at.first - a.begin()) << " on (sizes " << a.size()
                          << " and " << b.size() << ")";
        }
    }

    const std::vector<std::string> transcript = comparable_records(one.run.stdout_text);
    EXPECT_EQ(comparable_records(four.run.stdout_text), transcript);
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "<clock>"), 3);
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "<mean error along the path>"), 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, ThreadCount,
                         ::testing::Values("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace growth::testing
