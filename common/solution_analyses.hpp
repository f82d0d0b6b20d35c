// What a run computes from its solution after the accuracy report, each only
// when asked for (off by default): the moments of a simulated path of its
// own (key moments), the impulse responses (irf_periods) and the ergodic
// distribution (distribution). Each writes its result file (text output),
// goes into the run's figures (summary.json, solution.h5) and prints a line
// or two.
#pragma once

#include <string>
#include <vector>

#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/run_config.hpp"
#include "common/text_sink.hpp"

namespace growth {

void report_analyses(TextSink& console, const RunContext& run, const Policies& policies);

// The result files the analyses of a configuration write, in order (none
// without text output).
std::vector<std::string> analysis_files(const RunConfig& config);

// The seed of the moments' path: the key seed, or the one the run's own path
// took from the time of day.
std::int32_t moments_seed(const RunConfig& config);

}  // namespace growth
