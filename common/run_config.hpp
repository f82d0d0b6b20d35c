// The run-time configuration of a program: the calibration and the run
// settings, from their defaults, a TOML file and KEY=VALUE overrides, checked
// key by key before any work. With no key given it is the baseline, so a run
// without options is the run of the build's constants.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/analysis_settings.hpp"
#include "common/calibration.hpp"
#include "common/config_keys.hpp"
#include "common/model.hpp"
#include "common/run_summary.hpp"
#include "common/shock_process.hpp"
#include "common/solver_settings.hpp"

namespace growth {

// Bad input: an unknown key, a wrong type, a value out of range, a malformed
// file. The message names the key (or the file, line and column) and the rule.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Precision { Single, Double };
enum class OutputFormat { Text, Hdf5, Both };

struct RunConfig {
    Calibration calibration = growth::calibration;
    std::optional<std::int64_t> max_iterations;  // a cap on each solver loop; none by default
    // Memory the programs may give to stored period payoffs, in MB.
    std::int64_t payoff_memory_mb = default_payoff_memory_mb;
    std::optional<std::int32_t> seed;            // of the path generator; the time of day by default
    Precision precision = Precision::Single;
    OutputFormat output_format = OutputFormat::Text;
    // The shock process (Tauchen's by default) and, for a chain file, the chain.
    ShockChoice shocks;
    AnalysisSettings analyses;
};

// The defaults, then the file's keys, then each KEY=VALUE in order (VALUE in
// TOML notation; a bare word is taken as a string). Throws ConfigError.
RunConfig resolve_config(const std::optional<std::filesystem::path>& file, const std::vector<std::string>& sets,
                         const RunConfig& defaults = {});

}  // namespace growth
