#include "common/program_main.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>

#include "common/heap_growth.hpp"
#include "common/solver_error.hpp"

#ifndef SOLVER_VERSION
#define SOLVER_VERSION "unknown"
#endif

namespace growth {

namespace {

void print_usage(std::FILE* stream, const ProgramInfo& info) {
    std::fprintf(stream,
                 "Usage: %s [--help | --version]\n"
                 "\n"
                 "%s\n"
                 "\n"
                 "Takes no input. Prints its progress and results on standard output and writes\n"
                 "into the current directory, replacing files of the same name:\n"
                 "  %s\n",
                 info.name, info.summary, info.files);
}

// Standard output is the transcript: once a run has failed, get out what was
// printed so far, but let nothing hide the failure itself.
void flush_console_quietly() {
    std::fflush(stdout);
}

}  // namespace

int program_main(int argc, char** argv, const ProgramInfo& info, ProgramRun run) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (argc == 2 && arg == "--help") {
            print_usage(stdout, info);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? exit_success : exit_failure;
        }
        if (argc == 2 && arg == "--version") {
            std::printf("%s %s\n", info.name, SOLVER_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? exit_success : exit_failure;
        }
        std::fprintf(stderr, "%s: unrecognised argument '%s'\n", info.name, argv[1]);
        print_usage(stderr, info);
        return exit_usage;
    }

    grow_heaps_in_large_steps();
    try {
        Calibration chosen = calibration;
        chosen.nk = info.nk;
        const Model model = build_model(chosen, info.variant);
        TextSink console = console_sink();
        run(console, model);
        finish_console(console);
        return exit_success;
    } catch (const OutputError& error) {
        flush_console_quietly();
        std::fprintf(stderr, "%s: error: %s\n", info.name, error.what());
    } catch (const SolverDiverged& error) {
        flush_console_quietly();
        std::fprintf(stderr, "%s: error: %s\n", info.name, error.what());
    } catch (const std::bad_alloc&) {
        flush_console_quietly();
        std::fprintf(stderr, "%s: error: out of memory\n", info.name);
    } catch (const std::exception& error) {
        flush_console_quietly();
        std::fprintf(stderr, "%s: error: %s\n", info.name, error.what());
    }
    return exit_failure;
}

}  // namespace growth
