// Mean log10 Euler error along a simulated path and the largest on the grid.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"
#include "common/uniform_draw.hpp"

namespace growth {

struct AccuracySummary {
    double mean_path_error = 0.0;
    double max_grid_error = 0.0;
    // Periods of the simulated path whose next capital is at or below the
    // grid's first point, or at or above its last: where the grid cuts the
    // solution off (a value iteration's choice stops at the grid's ends, an
    // endogenous-grid policy is extrapolated beyond them).
    std::int32_t lower_edge_periods = 0;
    std::int32_t upper_edge_periods = 0;
};

// The accuracy report of a run: the summary and the signed Euler errors on
// the grid, as euler_errors.txt holds them.
struct AccuracyReport {
    AccuracySummary summary;
    Table signed_errors;
};

// Replaces euler_errors by log10 of its magnitudes, simulates sim_length
// periods and returns the two figures (no output).
AccuracySummary compute_accuracy(Table& euler_errors, const Table& g_k, const double* points, std::int32_t nk,
                                 const Matrix& transition_cdf, double k_start, std::int32_t sim_length,
                                 UniformDrawState& draws);

// The same on the model's grid and chain, from its steady-state capital, with
// the run's generator, followed by the six console records. A figure that is
// not a number (or +infinity) throws NonFiniteSolution (solution_check.hpp)
// before anything is printed.
AccuracySummary simulate_accuracy(TextSink& console, const Model& model, Table& euler_errors, const Table& g_k);

// The report of signed Euler errors on the model's grid: euler_errors.txt (with
// text_files, one grid row per record), then the simulated-path summary from
// the steady state, and where the path reaches the grid's edge, a warning
// naming the key that widens the grid (grid_coverage). First the solution's tables and the errors must be finite
// (NonFiniteSolution names the first that is not, and nothing is written).
AccuracyReport report_grid_accuracy(TextSink& console, const Model& model, const Policies& policies, Table euler_errors,
                                    bool text_files);

}  // namespace growth
