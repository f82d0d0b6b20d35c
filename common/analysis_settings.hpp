// The settings of what a run computes from its solution beyond the accuracy
// summary: the moments of a simulated path, the impulse responses and the
// ergodic distribution. Everything is off by default.
#pragma once

#include <cstdint>

namespace growth {

struct AnalysisSettings {
    bool moments = false;
    std::int64_t moment_periods = 100000;  // periods kept
    std::int64_t moment_burn_in = 1000;    // periods simulated before them and dropped
    double hp_lambda = 1600.0;             // smoothing parameter of the Hodrick-Prescott filter
    std::int64_t irf_periods = 0;          // 0: no impulse responses
    bool distribution = false;
};

}  // namespace growth
