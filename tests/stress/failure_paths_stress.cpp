// Every failure path of the parallel stages and programs, run again and again
// with more threads than processors and with busy processes competing for
// those processors, each run under a watchdog: every run must end within
// seconds, with the message and exit status of the single-threaded build, and
// leave no temporary file behind.
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/busy_processes.hpp"
#include "tests/stress/watched_process.hpp"
#include "tests/support/hidden_files.hpp"
#include "tests/support/program_grid.hpp"

namespace growth::stress {
namespace {

// Rounds of all cases start until this much time has passed (the first round
// always runs whole).
constexpr double budget_seconds = 30.0;
// At most this many runs at a time, each on a pair of processors of its own.
constexpr std::size_t most_slots = 4;

const std::vector<std::string> programs = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"};

std::string program_path(const std::string& name) {
    return std::string(PROGRAM_DIR) + "/" + name;
}

struct Case {
    std::string name;
    WatchedRun run;  // without directory, processors and threads
    // Prepares the run's empty directory.
    std::function<void(const std::string& directory)> prepare;
    int exit_status;
    std::vector<std::string> in_stderr;
};

std::vector<Case> failure_cases() {
    std::vector<Case> cases;
    const auto nothing = [](const std::string&) {};
    for (const std::string& program : programs) {
        const std::string error = program + ": error: ";
        std::vector<std::string> argv = {program_path(program)};
        for (const std::string& arg : growth::testing::test_grid_args()) argv.push_back(arg);
        // After the banner, early and late in the first iteration, and in the
        // stage of egm_labor that follows the first one.
        std::vector<std::size_t> close_after = {7, 20, 30};
        if (program == "egm_labor") close_after.push_back(50);
        for (const std::size_t lines : close_after) {
            Case c{program + ", console closed after " + std::to_string(lines) + " lines",
                   {},
                   nothing,
                   1,
                   {error + "standard output: Broken pipe"}};
            c.run.argv = argv;
            c.run.console = Console::closed_early;
            c.run.close_after_lines = lines;
            cases.push_back(c);
        }
        Case full{program + ", console on a full device", {}, nothing, 1, {error, "No space left on device"}};
        full.run.argv = argv;
        full.run.console = Console::full_device;
        cases.push_back(full);
        // The first result file is too large for the limit.
        Case limit{program + ", result files larger than the file size limit",
                   {},
                   nothing,
                   1,
                   {error, "Tauchen.txt", "File too large"}};
        limit.run.argv = argv;
        limit.run.file_size_limit = 4000;
        cases.push_back(limit);
        // The last result files cannot be written: after the solve, while
        // the tables are formatted on all threads (the same code for every
        // program: the one that solves fastest stands for all).
        if (program != "egm_nolabor") continue;
        Case folder{program + ", a folder in place of value.txt",
                    {},
                    [](const std::string& directory) { std::filesystem::create_directory(directory + "/value.txt"); },
                    1,
                    {error, "value.txt"}};
        folder.run.argv = argv;
        cases.push_back(folder);
    }
    // The stages' not-a-number and output-failure cases and the team's own
    // failure cases (their tests choose threads of their own).
    Case stages{"the stages' and the team's failure tests", {}, nothing, 0, {}};
    stages.run.argv = {UNIT_TESTS_PROGRAM, "--gtest_filter=*FailuresEndTheStage*:*NotANumber*:TeamThreads.AFail*"};
    cases.push_back(stages);
    return cases;
}

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {0};
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// Pairs of processors, or the one there is.
std::vector<std::vector<int>> processor_slots() {
    const std::vector<int> cpus = allowed_cpus();
    std::vector<std::vector<int>> slots;
    for (std::size_t k = 0; k + 1 < cpus.size() && slots.size() < most_slots; k += 2)
        slots.push_back({cpus[k], cpus[k + 1]});
    if (slots.empty()) slots.push_back({cpus.front()});
    return slots;
}

// What is wrong with a finished run of a case, empty if nothing.
std::string problems(const Case& c, const WatchedResult& r, const std::vector<std::string>& left_behind) {
    std::string why;
    if (r.hung) return "HUNG: " + r.why_hung;
    if (r.exit_status != c.exit_status)
        why += "exit status " + std::to_string(r.exit_status) + ", not " + std::to_string(c.exit_status) + "; ";
    for (const std::string& text : c.in_stderr)
        if (r.stderr_text.find(text) == std::string::npos) why += "no \"" + text + "\" in its error output; ";
    for (const std::string& name : left_behind) why += "left " + name + " behind; ";
    if (!why.empty()) why += "error output: " + r.stderr_text.substr(0, 2000);
    return why;
}

struct Tally {
    std::mutex mutex;
    std::size_t runs = 0;
    std::size_t hangs = 0;
    std::vector<std::string> failures;
    double longest = 0.0;
    std::string longest_case;
};

TEST(FailurePathsUnderLoad, EveryRunEndsAsTheSingleThreadedBuildWouldWithinSeconds) {
    const std::vector<Case> cases = failure_cases();
    for (const std::string& program : programs)
        ASSERT_TRUE(std::filesystem::exists(program_path(program))) << program_path(program);
    const std::vector<std::vector<int>> slots = processor_slots();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::atomic<std::size_t> next{0};
    Tally tally;

    // One competing process per processor of each slot, for the whole test;
    // all started before any run, so that none holds a copy of a run's pipe.
    std::vector<int> busy_cpus;
    for (const std::vector<int>& cpus : slots) busy_cpus.insert(busy_cpus.end(), cpus.begin(), cpus.end());
    const BusyProcesses busy(busy_cpus, 1, 600);
    const auto work_on = [&](const std::vector<int>& cpus) {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= cases.size() && elapsed() > budget_seconds) return;
            const Case& c = cases[k % cases.size()];
            // More threads than processors: one more, or twice as many.
            const std::size_t threads = (k / cases.size()) % 2 == 0 ? cpus.size() + 1 : 2 * cpus.size();
            std::string pattern = (std::filesystem::temp_directory_path() / "growth-stress-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                const std::lock_guard lock(tally.mutex);
                tally.failures.push_back("cannot make a temporary folder");
                return;
            }
            WatchedRun run = c.run;
            run.directory = pattern;
            run.cpus = cpus;
            run.env = {{"OMP_NUM_THREADS", std::to_string(threads)}};
            c.prepare(run.directory);
            const WatchedResult result = run_watched(run);
            const std::string why = problems(c, result, testing::hidden_files(run.directory));
            std::error_code ignored;
            std::filesystem::remove_all(run.directory, ignored);
            const std::lock_guard lock(tally.mutex);
            ++tally.runs;
            if (result.hung) ++tally.hangs;
            if (result.seconds > tally.longest) {
                tally.longest = result.seconds;
                tally.longest_case = c.name;
            }
            if (!why.empty())
                tally.failures.push_back(c.name + ", " + std::to_string(threads) + " threads on " +
                                         std::to_string(cpus.size()) + " processors: " + why);
        }
    };
    std::vector<std::thread> workers;
    for (const std::vector<int>& cpus : slots) workers.emplace_back(work_on, cpus);
    for (std::thread& w : workers) w.join();

    std::printf("stress: %zu runs of %zu cases on %zu pairs of processors, %zu hung, %.1f s (longest run %.1f s: %s)\n",
                tally.runs, cases.size(), slots.size(), tally.hangs, elapsed(), tally.longest,
                tally.longest_case.c_str());
    EXPECT_EQ(tally.hangs, 0u);
    for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
}

// Memory that runs short with several threads: while the threads start, in
// the solve's parallel phases, or while a failure unwinds through them. Every
// run ends within seconds with one line of its own and status 1 (or solves,
// where the limit is wide enough), never with a signal or the threads'
// library's own message, and leaves no temporary file.
TEST(MemoryShortWithThreads, EveryRunEndsWithOneLineOfItsOwn) {
    std::vector<std::string> failures;
    for (const std::string program : {"egm_labor", "vfi_labor"})
        for (const int threads : {2, 4})
            for (long mb = 30; mb <= 100; mb += 5) {
                std::string pattern = (std::filesystem::temp_directory_path() / "growth-stress-XXXXXX").string();
                ASSERT_NE(mkdtemp(pattern.data()), nullptr);
                WatchedRun run;
                run.argv = {program_path(program)};
                for (const std::string& arg : growth::testing::test_grid_args()) run.argv.push_back(arg);
                run.directory = pattern;
                run.env = {{"OMP_NUM_THREADS", std::to_string(threads)}};
                run.address_space_limit = mb << 20;
                const WatchedResult r = run_watched(run);
                const std::vector<std::string> left = testing::hidden_files(run.directory);
                std::error_code ignored;
                std::filesystem::remove_all(run.directory, ignored);
                const std::string line = r.stderr_text;
                const bool one_line = std::count(line.begin(), line.end(), '\n') == 1 &&
                                      line.rfind(program + ": error: ", 0) == 0;
                const bool ended_well = r.exit_status == 0 ? line.empty() : r.exit_status == 1 && one_line;
                if (r.hung || !ended_well || !left.empty())
                    failures.push_back(program + ", " + std::to_string(threads) + " threads, " + std::to_string(mb) +
                                       " MB: " + (r.hung ? "HUNG: " + r.why_hung : "exit status " +
                                       std::to_string(r.exit_status)) + ", " + std::to_string(left.size()) +
                                       " files left, error output: " + line.substr(0, 300));
            }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace growth::stress
