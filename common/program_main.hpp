// What every driver's main does around the run itself: the command line
// (--help, --version; anything else is refused before any work), and the ways a
// run ends (normally; a result file or the console that cannot be written; lack
// of memory; a diverged solver; an interruption), each with its exit status.
#pragma once

#include "common/text_sink.hpp"

namespace growth {

struct ProgramInfo {
    const char* name;     // "vfi_nolabor"
    const char* summary;  // one or two lines: what the program solves and how
    const char* files;    // the result files it writes into the current directory
};

// Exit statuses.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // a file, the console, memory or a solver failed
inline constexpr int exit_usage = 2;    // an argument was refused
// Interrupted by SIGINT, SIGTERM or SIGHUP: 128 plus the signal's number
// (interrupted_run.hpp).

int program_main(int argc, char** argv, const ProgramInfo& info, void (*run)(TextSink& console));

}  // namespace growth
