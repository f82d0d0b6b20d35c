// A run interrupted while it writes its result files removes its temporary
// files, exits with 128 plus the signal's number, and leaves the files of an
// earlier run as they were: a run puts its files in place together, at its end.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hidden_files.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

const std::vector<std::string> nolabor_files = {"Tauchen.txt", "transition.txt", "grid_k.txt", "euler_errors.txt",
                                                "value.txt",   "g_c.txt",        "g_k.txt"};
const std::string earlier = "results of an earlier run\r\n";

// The name of a temporary file of `target` in the directory, empty if none.
std::string temporary_file_of(const std::string& directory, const std::string& target) {
    std::string found;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return found;
    const std::string prefix = "." + target + ".";
    while (const dirent* entry = readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) found = entry->d_name;
    closedir(dir);
    return found;
}

struct Interrupted {
    bool caught_writing = false;  // the signal was sent while the temporary file existed
    int status = -1;              // exit code, or 128 + signal if killed by it
};

// Runs the program in `directory`, on the tests' grid, and sends it `signal` as
// soon as a temporary file of `target` appears.
Interrupted interrupt_while_writing(const std::string& program, const std::string& directory, const std::string& target,
                                    int signal) {
    std::vector<std::string> args = on_test_grid();
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        const int null_out = open("/dev/null", O_WRONLY);
        if (null_out >= 0) {
            dup2(null_out, STDOUT_FILENO);
            dup2(null_out, STDERR_FILENO);
        }
        alarm(600);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Interrupted result;
    int status = 0;
    for (;;) {
        if (!temporary_file_of(directory, target).empty()) {
            kill(pid, signal);
            result.caught_writing = true;
            waitpid(pid, &status, 0);
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST(InterruptedRun, RemovesTheTemporaryFilesKeepsTheEarlierSetAndExitsWith128PlusTheSignal) {
    const std::string program = program_path("egm_nolabor");
    if (!file_exists(program)) GTEST_SKIP() << "egm_nolabor is not built";
    struct Case {
        int signal;
        const char* target;  // the file being written when the signal comes
    };
    // The first result file and one of those written after the solve.
    const std::vector<Case> cases = {
        {SIGTERM, "Tauchen.txt"}, {SIGINT, "Tauchen.txt"}, {SIGTERM, "value.txt"}, {SIGINT, "euler_errors.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " while writing " + c.target);
        // A file's write can be too short to be caught; a few tries find one.
        Interrupted run;
        for (int attempt = 0; attempt < 5 && !run.caught_writing; ++attempt) {
            TempDir dir;
            for (const std::string& name : nolabor_files) std::ofstream(dir.file(name), std::ios::binary) << earlier;
            run = interrupt_while_writing(program, dir.path, c.target, c.signal);
            if (!run.caught_writing) continue;
            EXPECT_EQ(run.status, 128 + c.signal);
            EXPECT_EQ(hidden_files(dir.path), std::vector<std::string>{});
            // The folder holds one whole set, never a mix of the two: the
            // earlier run's, or, where the signal came as the run began to put
            // its files in place (the renames finish first), the new run's.
            const bool earlier_kept = read_file(dir.file(nolabor_files[0])) == earlier;
            for (const std::string& name : nolabor_files)
                EXPECT_EQ(read_file(dir.file(name)) == earlier, earlier_kept)
                    << name << (earlier_kept ? " is the new run's beside the earlier set" : " is the earlier run's beside the new set");
        }
        if (!run.caught_writing) GTEST_SKIP() << "no write was caught in progress";
    }
}

}  // namespace
}  // namespace growth::testing
