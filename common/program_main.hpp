// What every driver's main does around the run itself: the command line
// (options and model keys, refused before any work when they are wrong), and
// the ways a run ends (normally; a result file or the console that cannot be
// written; lack of memory; a diverged solver; a loop that cannot converge; an
// interruption), each with its exit status.
#pragma once

#include "common/model.hpp"
#include "common/run_config.hpp"
#include "common/run_summary.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth {

struct ProgramInfo {
    const char* name;      // "vfi_nolabor"
    const char* summary;   // one or two lines: what the program solves and how
    const char* files;     // the result files it writes into the current directory
    ModelVariant variant;  // the model it solves
};

// The solution a run hands back for solution.h5, which is written once the
// run's figures are final (converged, CPU seconds, files).
struct KeptSolution {
    Policies policies;
    Table euler_errors;  // signed errors
    bool kept = false;
    Table distribution;  // the ergodic distribution, when the run computed it
};

// What a run is given: the model built from the configuration, the settings
// its solvers read, the configuration of the run, the record of figures it
// fills for the summary, and the place for its solution file's tables.
struct RunContext {
    const Model& model;
    const SolverSettings& settings;
    const RunConfig& config;
    RunFigures& figures;
    KeptSolution& solution;
};

using ProgramRun = void (*)(TextSink& console, const RunContext& run);

// Exit statuses.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;        // a file, the console, memory or a solver failed
inline constexpr int exit_usage = 2;          // an argument or a key was refused
inline constexpr int exit_not_converged = 3;  // a solver loop stopped without converging
// Interrupted by SIGINT, SIGTERM or SIGHUP: 128 plus the signal's number
// (interrupted_run.hpp).

int program_main(int argc, char** argv, const ProgramInfo& info, ProgramRun run);

}  // namespace growth
