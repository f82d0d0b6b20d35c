// The harness of the program tests: a run leaves nothing beside its folder,
// a run past its deadline is ended with whatever it started and fails the
// test, and a test that is killed takes its program with it.
#include "tests/support/run_program.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace growth::testing {
namespace {

RunOptions shell(const std::string& script, int timeout_seconds = 600) {
    RunOptions options;
    options.args = {"-c", script};
    options.timeout_seconds = timeout_seconds;
    return options;
}

std::vector<std::string> entries(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    return names;
}

// Whether process pid has ended: gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return !stat || state == "Z";
}

// Waits (up to a minute, far beyond the few milliseconds it takes) for pid to end.
bool ends_soon(pid_t pid) {
    for (int i = 0; i < 6000 && !ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ended(pid);
}

pid_t pid_in(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

TEST(RunProgram, CapturesBothStreamsAndTheStatusAndLeavesNothingBesideTheFolder) {
    TempDir outer;
    const std::string folder = outer.file("run");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // What the program sees beside its folder while it runs is what a killed
    // test would leave there.
    const ProgramRun run = run_program("/bin/sh", folder, shell("ls -A ..; echo err >&2; echo x > made.txt; exit 3"));
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stdout_text, "run\n");
    EXPECT_EQ(run.stderr_text, "err\n");
    EXPECT_EQ(entries(outer.path), std::vector<std::string>{"run"});
    EXPECT_EQ(entries(folder), std::vector<std::string>{"made.txt"});
}

TEST(RunProgram, ARunPastItsDeadlineIsEndedWithWhatItStartedAndFailsTheTest) {
    TempDir dir;
    ProgramRun run;
    EXPECT_NONFATAL_FAILURE(
        run = run_program("/bin/sh", dir.path, shell("sleep 300 & echo $! > background.pid; wait", 1)),
        "was still running after its deadline of 1 s; it and its process group were killed");
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, 128 + SIGKILL);
    const pid_t background = pid_in(dir.file("background.pid"));
    ASSERT_GT(background, 0);
    EXPECT_TRUE(ends_soon(background)) << "the program's own child survived the deadline";
}

// A test ended from outside (a ctest timeout) cannot kill its program itself:
// the program dies with it.
TEST(RunProgram, AKilledTestTakesItsProgramWithIt) {
    TempDir dir;
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        run_program("/bin/sh", dir.path, shell("echo $$ > program.pid; exec sleep 300"));
        _exit(0);
    }
    for (int i = 0; i < 6000 && pid_in(dir.file("program.pid")) <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t program = pid_in(dir.file("program.pid"));
    kill(test, SIGKILL);
    int status = 0;
    waitpid(test, &status, 0);
    ASSERT_GT(program, 0) << "the program did not start";
    EXPECT_TRUE(ends_soon(program)) << "the program outlived the test that ran it";
}

}  // namespace
}  // namespace growth::testing
