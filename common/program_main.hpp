// What every driver's main does around the run itself: the command line
// (--help, --version; anything else is refused before any work), and the ways a
// run ends (normally; a result file or the console that cannot be written; lack
// of memory; a diverged solver), each with its exit status.
#pragma once

#include "common/model.hpp"
#include "common/text_sink.hpp"

namespace growth {

struct ProgramInfo {
    const char* name;     // "vfi_nolabor"
    const char* summary;  // one or two lines: what the program solves and how
    const char* files;    // the result files it writes into the current directory
    ModelVariant variant;  // the model it solves
    std::int32_t nk;       // capital grid points of the build
};

// Exit statuses.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // a file, the console, memory or a solver failed
inline constexpr int exit_usage = 2;    // an argument was refused

// The run itself: everything it needs is in the model, built before it starts.
using ProgramRun = void (*)(TextSink& console, const Model& model);

int program_main(int argc, char** argv, const ProgramInfo& info, ProgramRun run);

}  // namespace growth
