// The JSON record of one run (--summary FILE): the resolved configuration, the
// steady state, how each solver loop ended, the times, the accuracy figures and
// the files written. Later tools read it instead of parsing the transcript.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/analysis_figures.hpp"

namespace growth {

// One resolved configuration key and its value, in the order --print-config lists them.
// std::monostate: the key has no value (no cap): null in the record, no attribute in solution.h5.
using ConfigValue = std::variant<std::int64_t, double, std::string, bool, std::monostate>;
using ConfigEntries = std::vector<std::pair<std::string, ConfigValue>>;

// One solver loop of a run: sweeps, iterations or stage passes.
struct LoopFigures {
    std::string loop;  // e.g. "value iteration", "fixed-labor stage", "stage loop"
    std::int64_t iterations = 0;
    bool converged = false;
    double last_distance = 0.0;
    double tolerance = 0.0;
};

inline constexpr double not_computed = std::numeric_limits<double>::quiet_NaN();

// A safeguard of a method that a run needed off the baseline, and how often
// (e.g. a Newton step kept inside its bracket); a run on the baseline needs none.
struct SafeguardUse {
    std::string what;
    std::int64_t count = 0;
};

struct RunFigures {
    std::string program;  // "egm_labor"
    double y_ss = 0.0, k_ss = 0.0, l_ss = 1.0;
    bool with_labor = false;
    std::vector<LoopFigures> loops;
    bool converged = false;          // every loop converged
    // What a run did not get to compute stays NaN (null in the record).
    double elapsed_seconds = not_computed;   // wall clock to the end of the solve
    double cpu_seconds = not_computed;       // user + system of the whole run
    double mean_euler_error = not_computed;  // log10, along the simulated path
    double max_euler_error = not_computed;   // log10, largest on the grid
    std::vector<std::string> files;  // result files written, in order
    int exit_status = 0;
    std::string message;  // why the run did not converge or failed; empty otherwise
    // The safeguards the run needed, in the order first needed.
    std::vector<SafeguardUse> safeguards;
    // Periods of the simulated path whose next capital is at or beyond the
    // grid's first or last point (common/accuracy_summary.hpp).
    std::int32_t grid_edge_lower = 0, grid_edge_upper = 0;
    // The analyses the run was asked for (keys moments, irf_periods, distribution).
    std::optional<MomentsFigures> moments;
    std::optional<ImpulseResponseFigures> irf;
    std::optional<DistributionFigures> distribution;
};

// Writes the JSON record (nlohmann-json): {"program", "configuration": {key: value...} (reals in the
// shortest form that reads back to the same double, at most 17 significant digits), "steady_state":
// {"y_ss", "k_ss", and "l_ss" with labor}, "loops": [{"loop", "iterations", "converged",
// "last_distance", "tolerance"}...], "safeguards": {what: count...}, "converged", "elapsed_seconds",
// "cpu_seconds", "mean_euler_error", "max_euler_error", "grid_edge_periods": {"lower", "upper"}, "files",
// "exit_status", "message"}, and, where the run computed them, "moments":
// {"periods", "burn_in", "hp_lambda", "seed", "y": {"mean", "std", "relative_std", "autocorrelation",
// "correlation_with_y", "hp": {the same but "mean"}}, "c", "i", "k", "l" (labor model)}, "irf":
// {"periods", "unit", "shock_state", "base_state", "shock", "target_shock", "start_capital", "y": [...],
// ...} and "distribution": {"mean_capital", "capital_p01", "capital_p99", "first_point_share",
// "last_point_share", "leans_on_edge", "iterations", "residual"}. Non-finite reals as null (JSON has none); text
// that is not UTF-8 keeps its valid parts, the rest as U+FFFD. Written safely: a temporary file in the
// same folder renamed over the target; throws growth::OutputError (common/text_sink.hpp) naming the
// file and the reason when it cannot be written.
void write_run_summary(const std::filesystem::path& file, const ConfigEntries& config, const RunFigures& figures);

}  // namespace growth
