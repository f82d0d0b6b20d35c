#include "common/program_main.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/folder_lock.hpp"
#include "common/heap_growth.hpp"
#include "common/interrupted_run.hpp"
#include "common/result_set.hpp"
#include "common/run_solution_hdf5.hpp"
#include "common/run_frame.hpp"
#include "common/solution_check.hpp"
#include "common/solution_analyses.hpp"
#include "common/solver_error.hpp"
#include "common/thread_team.hpp"
#include "common/uniform_draw.hpp"

#ifdef SOLVER_OPENMP
#include <omp.h>
#endif

#ifndef SOLVER_VERSION
#define SOLVER_VERSION "unknown"
#endif

namespace growth {

namespace {

struct ProgramOptions {
    std::string config_file;
    std::vector<std::string> sets;
    std::string output_dir;
    bool print_config = false;
    bool print_keys = false;
    std::string summary_file;
    int threads = 0;
    bool version = false;
};

std::string help_footer(const ProgramInfo& info) {
    return std::string(
               "With no option it runs the baseline calibration. Prints its progress and results on standard\n"
               "output and writes into the current directory (or --output-dir), replacing files of the same "
               "name:\n  ") +
           info.files + "\n\nModel and run keys (--config FILE, --set KEY=VALUE):\n" + config_keys_help() +
           "\nExit status: 0 done, 1 a file, the console, memory or a solver failed, 2 an argument or key was\n"
           "refused (nothing is computed or written), 3 a solver loop stopped without converging.\n";
}

void define_options(CLI::App& app, ProgramOptions& options) {
    app.add_option("--config", options.config_file, "TOML file of model and run keys");
    app.add_option("--set", options.sets, "KEY=VALUE, overriding the file (repeatable)")
        ->type_name("KEY=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--output-dir", options.output_dir, "folder of the result files (created if missing)");
    app.add_flag("--print-config", options.print_config,
                 "print every key with the value the run would use, as a file --config reads, and exit");
    app.add_flag("--print-keys", options.print_keys,
                 "print every key with its kind, default, range and meaning as JSON, and exit");
    app.add_option("--summary", options.summary_file, "write a JSON record of the run to FILE")->type_name("FILE");
#ifdef SOLVER_OPENMP
    app.add_option("--threads", options.threads, "threads of the parallel loops (default: as OpenMP decides)")
        ->check(CLI::Range(1, 4096));
#endif
    app.add_flag("--version", options.version, "print the version and exit");
}

// Standard output is the transcript: once a run has failed, get out what was
// printed so far, but let nothing hide the failure itself.
void flush_console_quietly() {
    std::fflush(stdout);
}

int refuse(const ProgramInfo& info, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", info.name, message.c_str());
    return exit_usage;
}

bool print_and_flush(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // The stream's error flag stays set, so ferror also catches a write that failed before this
    // flush, when the buffer had filled up earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The folder of the result files, created if missing; the run then works in it.
std::optional<std::string> enter_output_dir(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot create the output folder '" + dir + "': " + error.message();
    if (!std::filesystem::is_directory(dir, error)) return "the output folder '" + dir + "' is not a folder";
    if (chdir(dir.c_str()) != 0) return "cannot enter the output folder '" + dir + "'";
    return std::nullopt;
}

std::vector<std::string> files_written(const ProgramInfo& info, const RunConfig& config) {
    std::vector<std::string> files;
    if (config.output_format != OutputFormat::Hdf5) {
        const std::string all = info.files;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find(' ', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) files.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (std::string& name : analysis_files(config)) files.push_back(std::move(name));
    if (config.output_format != OutputFormat::Text) files.emplace_back("solution.h5");
    return files;
}

// The summary is checked before any work: its folder must exist (or be the
// output folder, which the run creates), and it must not take the place of a
// folder or of one of the run's own result files. Returns the absolute path.
std::string checked_summary_path(const std::string& option, const std::filesystem::path& output_folder,
                                 const std::vector<std::string>& result_files) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = fs::absolute(option, error);
    if (error) throw ConfigError("--summary '" + option + "': " + error.message());
    if (!path.has_filename() || fs::is_directory(path, error))
        throw ConfigError("--summary '" + option + "' names a folder, not a file");
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    const bool in_output_folder = folder == fs::weakly_canonical(output_folder, error);
    if (!in_output_folder && !fs::is_directory(folder, error))
        throw ConfigError("--summary '" + option + "': the folder '" + path.parent_path().string() +
                          "' does not exist");
    if (in_output_folder)
        for (const std::string& name : result_files)
            if (path.filename() == name)
                throw ConfigError("--summary '" + option + "' would replace the result file " + name +
                                  " of this run");
    return path.string();
}

// What the run's solvers read of its configuration, and where they record
// their loops and safeguards (the run's figures).
SolverSettings solver_settings(const RunConfig& config, RunFigures& figures) {
    return SolverSettings{config.max_iterations.value_or(0), config.payoff_memory_mb, &figures.loops,
                          &figures.safeguards};
}

// The configuration as the run's records give it: a seed taken from the clock
// is recorded as the seed it was, so that the record runs again as the same run.
RunConfig recorded_config(const RunConfig& config) {
    RunConfig recorded = config;
    if (!recorded.seed && run_draw_state().time_of_day_seed != 0) recorded.seed = run_draw_state().time_of_day_seed;
    return recorded;
}

// The summary of a converged run; a summary that cannot be written is
// reported and makes the exit status 1.
int finish_with_summary(const ProgramInfo& info, const std::string& summary_path, const RunConfig& config,
                        RunFigures& figures, int status) {
    figures.exit_status = status;
    if (summary_path.empty()) return status;
    try {
        write_run_summary(summary_path, config_entries(recorded_config(config)), figures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: error: %s\n", info.name, error.what());
        return status == exit_success ? exit_failure : status;
    }
    return status;
}

// The end of a run that stopped (not converged, or failed): its summary, then
// one line on standard error that says why, and what else failed.
int end_stopped_run(const ProgramInfo& info, const std::string& summary_path, const RunConfig& config,
                    RunFigures& figures, int status, const std::string& why, const char* kind) {
    flush_console_quietly();
    figures.message = why;
    std::string also;
    if (!summary_path.empty()) {
        figures.exit_status = status;
        figures.cpu_seconds = process_cpu_seconds().total;
        try {
            write_run_summary(summary_path, config_entries(recorded_config(config)), figures);
        } catch (const std::exception& error) {
            also = std::string("; nor could the summary be written: ") + error.what();
        }
    }
    std::fprintf(stderr, "%s: %s%s%s\n", info.name, kind, why.c_str(), also.c_str());
    return status;
}

// A converged run's figures are final before its solution file is written:
// the file and the summary record the same ones.
void finish_figures(RunFigures& figures, const ProgramInfo& info, const RunConfig& config) {
    figures.converged = true;
    figures.files = files_written(info, config);
    figures.exit_status = exit_success;
    figures.cpu_seconds = process_cpu_seconds().total;
}

// What a converged run does after its solve: the solution file, then every
// result file put in place at once, then the closing lines.
void finish_run(TextSink& console, const ProgramInfo& info, const RunContext& run) {
    finish_figures(run.figures, info, run.config);
    if (run.solution.kept)
        write_run_solution_hdf5(run.model, recorded_config(run.config), run.figures, run.solution);
    commit_result_set();
    end_run(console);
    finish_console(console);
}

}  // namespace

int program_main(int argc, char** argv, const ProgramInfo& info, ProgramRun run) {
    CLI::App app(info.summary, info.name);
    app.footer(help_footer(info));
    ProgramOptions options;
    define_options(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return print_and_flush(app.help()) ? exit_success : exit_failure;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "%s: error: %s (%s --help lists the options)\n", info.name, error.what(), info.name);
        return exit_usage;
    }
    if (options.version)
        return print_and_flush(std::string(info.name) + " " + SOLVER_VERSION + "\n") ? exit_success : exit_failure;
    if (options.print_keys) return print_and_flush(config_keys_json()) ? exit_success : exit_failure;

    RunConfig config;
    try {
        std::optional<std::filesystem::path> file;
        if (!options.config_file.empty()) file = options.config_file;
        config = resolve_config(file, options.sets, config);
    } catch (const ConfigError& error) {
        return refuse(info, error.what());
    }
    if (options.print_config) return print_and_flush(config_as_toml(config)) ? exit_success : exit_failure;

    grow_heaps_in_large_steps();
    remove_temporary_files_when_interrupted();
    RunFigures figures;
    figures.program = info.name;
    std::string summary_path;
    FolderLock folder_lock;
    KeptSolution solution;
    try {
        Model model = build_model(config.calibration, info.variant, config.shocks);
        const SolverSettings settings = solver_settings(config, figures);
        if (const std::optional<std::string> reason = meaningless_model(model)) return refuse(info, *reason);
        const std::filesystem::path output_folder =
            std::filesystem::absolute(options.output_dir.empty() ? std::string(".") : options.output_dir);
        if (!options.summary_file.empty())
            summary_path = checked_summary_path(options.summary_file, output_folder, files_written(info, config));
        if (!options.output_dir.empty())
            if (const std::optional<std::string> reason = enter_output_dir(options.output_dir))
                return refuse(info, *reason);
        if (const std::optional<std::string> reason = lock_folder(folder_lock, ".")) return refuse(info, *reason);
#ifdef SOLVER_OPENMP
        if (options.threads > 0) omp_set_num_threads(options.threads);
#endif
        if (const std::optional<std::string> reason = start_thread_team())
            return end_stopped_run(info, summary_path, config, figures, exit_failure, *reason, "error: ");
        if (config.seed) run_draw_state() = UniformDrawState{*config.seed, true};

        figures.with_labor = info.variant == ModelVariant::WithLabor;
        figures.y_ss = model.steady_state.y_ss;
        figures.k_ss = model.steady_state.k_ss;
        figures.l_ss = model.steady_state.l_ss;
        TextSink console = console_sink();
        open_result_set();
        const RunContext context{model, settings, config, figures, solution};
        run(console, context);
        finish_run(console, info, context);
        return finish_with_summary(info, summary_path, config, figures, exit_success);
    } catch (const ConfigError& error) {
        return refuse(info, error.what());
    } catch (const NotConverged& stopped) {
        discard_result_set();
        figures.loops.push_back(
            LoopFigures{stopped.loop, stopped.iterations, false, stopped.last_distance, stopped.tolerance});
        return end_stopped_run(info, summary_path, config, figures, exit_not_converged, stopped.what(), "");
    } catch (const std::bad_alloc&) {
        discard_result_set();
        flush_console_quietly();
        std::fprintf(stderr, "%s: error: out of memory\n", info.name);
        return exit_failure;
    } catch (const std::exception& error) {
        // A file or the console that cannot be written, a diverged solver, a
        // thread that cannot start.
        discard_result_set();
        return end_stopped_run(info, summary_path, config, figures, exit_failure, error.what(), "error: ");
    }
}

}  // namespace growth
