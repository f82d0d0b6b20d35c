// A run puts its result files in place together, at its end: a run that
// fails, stops without converging, or cannot write its solution file leaves
// the earlier run's whole set; and one run at a time writes into a folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/hidden_files.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

const std::vector<std::string> small_grid = {"--set", "nk=60", "--set", "nz=5"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every file of the folder (name to content), the hidden ones included.
std::map<std::string, std::string> folder_contents(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

// The earlier run is on 60 points, the later one on 80: a mixed folder would
// show a grid of one beside tables of the other.
TEST(ResultSet, ARunThatDoesNotFinishLeavesTheEarlierSetWhole) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exit_status;
    } cases[] = {
        {"a solver that fails", {"--set", "nk=80", "--set", "tau=0.01"}, 1},
        {"a loop that does not converge", {"--set", "nk=80", "--set", "max_iterations=3"}, 3},
        {"a solution file that cannot be written", {"--set", "nk=80", "--set", "output_format=both"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        const ProgramRun first = run_program(program_path("egm_nolabor"), dir.path, {.args = small_grid});
        ASSERT_EQ(first.exit_status, 0) << first.stderr_text;
        if (std::string(c.what).find("solution file") != std::string::npos)
            std::filesystem::create_directory(dir.file("solution.h5"));
        const std::map<std::string, std::string> before = folder_contents(dir);
        const ProgramRun later = run_program(program_path("egm_nolabor"), dir.path, {.args = with(small_grid, c.args)});
        EXPECT_EQ(later.exit_status, c.exit_status) << later.stderr_text;
        EXPECT_EQ(std::count(later.stderr_text.begin(), later.stderr_text.end(), '\n'), 1) << later.stderr_text;
        const std::map<std::string, std::string> after = folder_contents(dir);
        for (const auto& [name, text] : after)
            EXPECT_TRUE(before.count(name) == 1 && before.at(name) == text) << name << " is new or changed";
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(hidden_files(dir.path), std::vector<std::string>{});
    }
}

// Another process holds the folder: the run is refused before any work.
TEST(ResultSet, ARunIntoAFolderAnotherRunIsWritingIsRefused) {
    const TempDir dir;
    const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    for (const std::vector<std::string>& args :
         {small_grid, with(small_grid, {"--output-dir", dir.path, "--summary", dir.file("run.json")})}) {
        const TempDir elsewhere;
        const std::string& cwd = args.size() > small_grid.size() ? elsewhere.path : dir.path;
        const ProgramRun run = run_program(program_path("vfi_labor"), cwd, {.args = args});
        EXPECT_EQ(run.exit_status, 2) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("another run is writing its result files into the folder"), std::string::npos)
            << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        EXPECT_TRUE(run.stdout_text.empty());
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path));
    }
    ::close(fd);
    // Once the other run has ended the folder is free.
    const ProgramRun run = run_program(program_path("egm_nolabor"), dir.path, {.args = small_grid});
    EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
}

// The library under the solution file fails to close it on a full disk: the
// run says so in one line and exits with status 1, where the library's own
// shutdown once crashed the process at exit.
TEST(ResultSet, ASolutionFileOnAFullDiskEndsTheRunWithOneLine) {
    for (const long limit : {4096L, 8192L, 16384L}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const TempDir dir;
        RunOptions options{.args = with(small_grid, {"--set", "output_format=hdf5"})};
        options.file_size_limit = limit;
        const ProgramRun run = run_program(program_path("egm_nolabor"), dir.path, options);
        EXPECT_EQ(run.exit_status, 1) << run.stderr_text;
        EXPECT_EQ(run.stderr_text.rfind("egm_nolabor: error: solution.h5: File too large", 0), 0u) << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

}  // namespace
}  // namespace growth::testing
