// The figures of the analyses of a solution as the run summary and
// solution.h5 record them: the moments of a simulated path, the impulse
// responses and the ergodic distribution's summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace growth {

// The statistics of one series (of logs, or of their Hodrick-Prescott cycles).
struct SeriesStatistics {
    double std = 0.0;              // standard deviation, in percent (100 times that of the logs)
    double relative_std = 0.0;     // std over that of output
    double autocorrelation = 0.0;  // first order
    double correlation_with_y = 0.0;
};

struct VariableMoments {
    std::string name;  // "y", "c", "i", "k", "l"
    double mean = 0.0;  // of the level
    SeriesStatistics logs;
    SeriesStatistics hp;
};

struct MomentsFigures {
    std::int64_t periods = 0;
    std::int64_t burn_in = 0;
    double hp_lambda = 0.0;
    std::int64_t seed = 0;  // of the path's generator
    std::vector<VariableMoments> variables;
};

struct ImpulseResponseFigures {
    std::int64_t periods = 0;
    std::int32_t shock_state = 0;  // 1-based: the state the shocked path starts in
    std::int32_t base_state = 0;   // 1-based: the middle state, where the other starts
    double shock = 0.0;            // z of the shock state less z of the middle state
    double target_shock = 0.0;     // one unconditional standard deviation of z
    double start_capital = 0.0;    // the ergodic mean of capital
    std::vector<std::string> names;               // "y", "c", "i", "k", "l"
    std::vector<std::vector<double>> responses;   // per name, periods values, in percent
};

struct DistributionFigures {
    double mean_capital = 0.0;
    double capital_p01 = 0.0;  // the grid point where the distribution of capital reaches 1 %
    double capital_p99 = 0.0;  // and 99 %
    double first_point_share = 0.0;
    double last_point_share = 0.0;
    bool leans_on_edge = false;  // either share above edge_share_limit
    std::int64_t iterations = 0;
    double residual = 0.0;
};

// Above this share of its mass on the grid's first or last point the
// distribution leans on the edge: the solution wants capital beyond the grid.
inline constexpr double edge_share_limit = 1e-6;

}  // namespace growth
