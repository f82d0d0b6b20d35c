// A run that cannot write its results must say so, exit non-zero and leave the
// results of an earlier run as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

// Starts egm_nolabor and egm_labor as separate processes under conditions that make them fail,
// then judges them by exit status, output streams and what the folder holds. Where earlier results
// are at stake, a test first fills the folder with a marker text, runs the program, and compares
// the files with that text. The fixture supplies the path of egm_nolabor and a folder to the tests
// built on it; the out-of-memory test uses egm_labor and so sets up its own.
const std::vector<std::string> nolabor_files = {"Tauchen.txt", "transition.txt", "grid_k.txt",
                                                "euler_errors.txt", "value.txt", "g_c.txt", "g_k.txt"};
// Stands in for real results: a file that was replaced, cut short or appended to no longer equals
// this text.
const std::string earlier = "results of an earlier run\r\n";

// Each unnamed stream is closed at the end of its statement, so the files are complete on disk
// before the program starts.
void write_earlier_results(const TempDir& dir) {
    for (const std::string& name : nolabor_files) std::ofstream(dir.file(name), std::ios::binary) << earlier;
}

// The caller passes the names, so that a test can leave out a file it has replaced by a folder.
void expect_earlier_results_kept(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) EXPECT_EQ(read_file(dir.file(name)), earlier) << name;
}

// The directory iterator also returns names that begin with a dot, so hidden temporary files are
// caught. Only egm_nolabor's results are accepted: after a run of egm_labor, g_l.txt would be
// reported as left behind.
void expect_no_temporary_files(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        const bool result = std::find(nolabor_files.begin(), nolabor_files.end(), name) != nolabor_files.end();
        EXPECT_TRUE(result || entry.is_directory()) << "left behind: " << name;
    }
}

class FailurePaths : public ::testing::Test {
protected:
    void SetUp() override {
        program = program_path("egm_nolabor");
        // A skip in SetUp keeps the test's body from running, so no test tries to start a program
        // that is absent.
        if (!file_exists(program)) GTEST_SKIP() << "egm_nolabor is not built";
    }
    std::string program;
    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    TempDir dir;
};

TEST_F(FailurePaths, ReadOnlyFolder) {
    write_earlier_results(dir);
    // Without write permission on the folder no entry can be created, renamed or deleted in it,
    // while the files keep their own modes. The assertion ends the test if the mode cannot be set,
    // since the run could then succeed.
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    RunOptions options{.args = on_test_grid()};
    options.drop_root = true;  // root would write regardless of the permission bits
    const ProgramRun run = run_program(program, dir.path, options);
    // Restored before the first check, because a folder without write permission cannot be
    // emptied.
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("Tauchen.txt"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Permission denied"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(run.stdout_text.find("End of the program"), std::string::npos);
    expect_earlier_results_kept(dir, nolabor_files);
    expect_no_temporary_files(dir);
}

TEST_F(FailurePaths, FolderInPlaceOfAResultFile) {
    write_earlier_results(dir);
    std::filesystem::remove(dir.file("value.txt"));
    // A regular file cannot be renamed over a directory, so value.txt cannot be put in place even
    // by root. The old file is removed first because a directory cannot be created under a name
    // that a file holds.
    std::filesystem::create_directory(dir.file("value.txt"));
    const ProgramRun run = run_program(program, dir.path, {.args = on_test_grid()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("value.txt"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(run.stdout_text.find("End of the program"), std::string::npos);
    // The run's files are put in place together at its end: none of them was.
    expect_earlier_results_kept(dir, {"Tauchen.txt", "transition.txt", "grid_k.txt", "euler_errors.txt", "g_c.txt",
                                      "g_k.txt"});
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("value.txt")));
    expect_no_temporary_files(dir);
}

TEST_F(FailurePaths, FileSizeLimitStopsAWriteHalfWay) {
    write_earlier_results(dir);
    RunOptions options{.args = on_test_grid()};
    // The limit must stay below the size of Tauchen.txt: at 40000 bytes a little under half of it
    // fits, whereas a limit of 100000 would let it through and the failure expected here would not
    // occur.
    options.file_size_limit = 40000;  // Tauchen.txt is about 84 kB
    const ProgramRun run = run_program(program, dir.path, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("Tauchen.txt"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("File too large"), std::string::npos) << run.stderr_text;
    expect_earlier_results_kept(dir, nolabor_files);
    expect_no_temporary_files(dir);
}

TEST_F(FailurePaths, ConsoleOnAFullDevice) {
    RunOptions options{.args = on_test_grid()};
    // Writes to /dev/full fail with ENOSPC, whose text is the "No space left on device" looked for
    // below.
    options.stdout_to_dev_full = true;
    const ProgramRun run = run_program(program, dir.path, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.stderr_text.find("standard output"), std::string::npos) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("No space left on device"), std::string::npos) << run.stderr_text;
}

TEST_F(FailurePaths, ArgumentsAreRefusedBeforeAnyWork) {
    RunOptions options;
    options.args = {"--tolerance=1e-3"};
    const ProgramRun run = run_program(program, dir.path, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.stderr_text.find("egm_nolabor --help lists the options"), std::string::npos) << run.stderr_text;
    // One newline means one complete line: a usage text printed after the message would fail here.
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    EXPECT_TRUE(run.stdout_text.empty());
    // Nothing was put into the folder beforehand, so any entry would come from the run.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST_F(FailurePaths, HelpAndVersionPrintAndWriteNothing) {
    // Both passes share the fixture's folder, so it must still be empty after the second run too.
    for (const std::string arg : {"--help", "--version"}) {
        RunOptions options;
        options.args = {arg};
        const ProgramRun run = run_program(program, dir.path, options);
        EXPECT_EQ(run.exit_status, 0) << arg;
        EXPECT_NE(run.stdout_text.find("egm_nolabor"), std::string::npos) << arg;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << arg;
    }
}

// Lack of memory: a one-line diagnostic and exit status 1, not a core dump.
// The address-space limit cannot be combined with the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__)
TEST(FailurePathsMemory, DISABLED_AllocationFailure) {}
#else
TEST(FailurePathsMemory, AllocationFailureEndsTheRunWithADiagnostic) {
    // egm_labor needs some 80 MB at 1000 points: 40 MB lets it start and write
    // its first files, then its solver's tables do not fit.
    const std::string program = program_path("egm_labor");
    if (!file_exists(program)) GTEST_SKIP() << "egm_labor is not built";
    TempDir dir;
    const std::vector<std::string> later = {"euler_errors.txt", "value.txt", "g_l.txt", "g_k.txt", "g_c.txt"};
    // Only these files are filled in and compared, as the run may already have written others when
    // memory runs out.
    for (const std::string& name : later) std::ofstream(dir.file(name), std::ios::binary) << earlier;
    RunOptions options{.args = on_test_grid()};
    // The shift turns mebibytes into bytes: 40 * 1048576 = 41943040.
    options.address_space_limit = 40L << 20;
    const ProgramRun run = run_program(program, dir.path, options);
    // Only success is skipped; a run ended in any other way, such as by a signal, goes on to the
    // check for status 1.
    if (run.exit_status == 0) GTEST_SKIP() << "the program fitted in the limit (small grid)";
    EXPECT_EQ(run.exit_status, 1) << run.stderr_text;
#ifdef SOLVER_OPENMP
    // With threads the first to go short is the team, started before any
    // table: its one line says so.
    const bool named = run.stderr_text.find("egm_labor: error: out of memory") != std::string::npos ||
                       run.stderr_text.find("egm_labor: error: cannot start the") != std::string::npos;
    EXPECT_TRUE(named) << run.stderr_text;
#else
    EXPECT_NE(run.stderr_text.find("egm_labor: error: out of memory"), std::string::npos) << run.stderr_text;
#endif
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    expect_earlier_results_kept(dir, later);
}
#endif

}  // namespace
}  // namespace growth::testing
