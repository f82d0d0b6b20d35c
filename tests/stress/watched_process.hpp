// Runs a program in a process group of its own under a watchdog: a run whose
// processes stop using the processor (every thread asleep, waiting for one
// another) or that outlives its deadline is killed, group and all, within
// seconds, and reported as hung.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace growth::stress {

// Where the program's standard output goes.
enum class Console {
    read,          // a pipe read to the end
    closed_early,  // a pipe whose reader closes it after close_after_lines lines
    full_device,   // /dev/full
};

struct WatchedRun {
    std::vector<std::string> argv;
    std::string directory;
    std::vector<std::pair<std::string, std::string>> env;  // on top of the test's own
    Console console = Console::read;
    std::size_t close_after_lines = 0;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
    long address_space_limit = -1;  // RLIMIT_AS in bytes, -1: none
    std::vector<int> cpus;      // the processors the program may run on, empty: any
    double deadline_seconds = 60.0;
    // How long the program may use no processor time at all before it counts
    // as hung.
    double idle_seconds = 4.0;
};

struct WatchedResult {
    int exit_status = -1;  // exit code, or 128 + signal
    bool hung = false;
    std::string why_hung;
    std::string stdout_text;
    std::string stderr_text;
    double seconds = 0.0;
};

// Runs it with SIGPIPE ignored, as a shell loop under `trap '' PIPE` would.
WatchedResult run_watched(const WatchedRun& run);

}  // namespace growth::stress
