// The shock process of a configuration made whole once its keys are read: a
// chain file found, read and checked, and nz taken from it.
#pragma once

#include <filesystem>

#include "common/run_config.hpp"

namespace growth {

// With shock_process = "file": shock_file is required; a relative name is
// taken from `base` (the folder of the configuration file that gave it; empty:
// the current folder) and kept as an absolute name, so that the configuration
// a run records names the same file from anywhere; the chain is read and
// checked, and nz becomes its number of states (an nz given as a key that
// disagrees is refused). With another process shock_file is refused: it would
// not be read. Throws ConfigError naming the key, the file and the fault.
void settle_shock_process(RunConfig& config, bool nz_given, const std::filesystem::path& base);

}  // namespace growth
