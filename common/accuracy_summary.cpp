/*
 * Turns a table of signed Euler errors into two accuracy figures, the mean log10 error along a
 * simulated capital path and the largest on the grid, and prints them. report_grid_accuracy checks
 * the tables, writes the signed errors if asked and hands its own table to simulate_accuracy,
 * whose call to compute_accuracy overwrites it with log10 magnitudes. Whatever needs the signs
 * must therefore be written or copied before that call. The simulation also counts the periods
 * that reach the grid's ends, and report_grid_edge turns a non-zero count into a warning.
 */
#include "common/accuracy_summary.hpp"

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "common/free_form.hpp"
#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/parallel_loops.hpp"
#include "common/record_layout.hpp"
#include "common/solution_check.hpp"
#include "common/shock_draw.hpp"
#include "common/solution_files.hpp"

namespace growth {

AccuracySummary compute_accuracy(Table& euler_errors, const Table& g_k, const double* points, std::int32_t nk,
                                 const Matrix& transition_cdf, double k_start, std::int32_t sim_length,
                                 UniformDrawState& draws) {
    const auto cells = static_cast<std::int64_t>(euler_errors.data.size());
    SOLVER_OMP(omp parallel for schedule(static))
    for (std::int64_t q = 0; q < cells; ++q) {
        double& e = euler_errors.data[static_cast<std::size_t>(q)];
        // The sign is dropped and the size kept: -0.001 and 0.001 both become -3. An exact zero
        // becomes -infinity, which the maximum below passes over in favour of a finite entry.
        e = std::log10(std::fabs(e));
    }

    // Both interpolations of a period are on the grid at the same capital, so
    // they share one segment; on increasing nodes its search starts from the
    // period before's, as the path moves little from one period to the next.
    const bool sorted = nodes_increasing(points, nk);
    // Lives outside the lambda, which captures it by reference, so it persists from one period to
    // the next.
    std::int32_t hint = 0;
    auto segment = [&](double t) { return sorted ? segment_hinted(points, t, nk, hint) : segment_scan(points, t, nk); };

    const std::int32_t length = sim_length;
    std::vector<double> path_errors(static_cast<std::size_t>(length));
    std::int32_t lower_edge = 0;
    std::int32_t upper_edge = 0;
    double k = k_start;
    std::int32_t j = 2;  // the second-lowest state, as the path has always started
    for (std::int32_t t = 1; t <= length; ++t) {
        const float u = uniform_draw(draws);
        const std::int32_t s = segment(k);
        // The table holds logs by now, so the path averages interpolated logs, not logs of
        // interpolated errors. This and the next capital are read at the current k and j, which
        // must keep their values until the next state is drawn.
        path_errors[t - 1] = interp_on_segment(points, euler_errors.column(j).data(), k, s);
        const double k_next = interp_on_segment(points, g_k.column(j).data(), k, s);
        // Landing exactly on an end node counts as reaching the edge. The capital is not clamped:
        // a value beyond the grid is carried into the next period as it is.
        if (k_next <= points[0])
            ++lower_edge;
        else if (k_next >= points[nk - 1])
            ++upper_edge;
        const std::int32_t m = next_shock_state(transition_cdf, j, static_cast<double>(u));
        k = k_next;
        j = m;
    }

    AccuracySummary summary;
    summary.lower_edge_periods = lower_edge;
    summary.upper_edge_periods = upper_edge;
    double sum = 0.0;
    for (std::int32_t t = 1; t <= length; ++t) sum = sum + path_errors[t - 1];
    // With a sim_length of zero this is 0/0, a NaN, which simulate_accuracy refuses to print.
    summary.mean_path_error = sum / static_cast<double>(length);

    // Starts from an entry of the table, not from 0: logs of errors below one are negative, so a
    // table whose largest entry is -3 would otherwise report 0.
    double largest = euler_errors(1, 1);
    for (std::int32_t jj = 1; jj <= euler_errors.nz; ++jj)
        for (std::int32_t i = 1; i <= euler_errors.nk; ++i)
            if (euler_errors(i, jj) > largest) largest = euler_errors(i, jj);
    summary.max_grid_error = largest;
    return summary;
}

AccuracySummary simulate_accuracy(TextSink& console, const Model& model, Table& euler_errors, const Table& g_k) {
    const AccuracySummary summary =
        compute_accuracy(euler_errors, g_k, model.grid.points.data(), model.nk(), model.chain.transition_cdf,
                         model.steady_state.k_ss, model.calibration.sim_length, run_draw_state());
    require_accuracy_figure("mean Euler error on the simulated path", summary.mean_path_error);
    require_accuracy_figure("largest Euler error on the grid", summary.max_grid_error);
    blank_record(console);
    write_free_form(console, {"the mean euler equation errors on the simulated path is"});
    write_free_form(console, {summary.mean_path_error});
    blank_record(console);
    write_free_form(console, {"the maximun euler equation error is"});
    write_free_form(console, {summary.max_grid_error});
    return summary;
}

namespace {

// Three console records: how often the path met the grid's edge, and the key
// that widens the grid.
void report_grid_edge(TextSink& console, const AccuracySummary& summary, std::int32_t sim_length,
                      double grid_coverage) {
    const std::int32_t periods = summary.lower_edge_periods + summary.upper_edge_periods;
    if (periods == 0) return;
    char line[160];
    blank_record(console);
    write_free_form(console, {"Warning: the capital policy reaches the edge of the capital grid in"});
    std::snprintf(line, sizeof line, "%d of the %d periods of the simulated path (%d at its lower end,", periods,
                  sim_length, summary.lower_edge_periods);
    // Written out before the next snprintf, because the view points into the buffer that call
    // reuses.
    write_free_form(console, {std::string_view(line)});
    std::snprintf(line, sizeof line, "%d at its upper end): widen it with the key grid_coverage (now %g).",
                  summary.upper_edge_periods, grid_coverage);
    write_free_form(console, {std::string_view(line)});
}

}  // namespace

AccuracyReport report_grid_accuracy(TextSink& console, const Model& model, const Policies& policies, Table euler_errors,
                                    bool text_files) {
    const std::span<const double> points = model.grid.points;
    require_finite_table("value", policies.value, points);
    // An empty g_l stands for a solution without a labor policy and is skipped.
    if (!policies.g_l.data.empty()) require_finite_table("g_l", policies.g_l, points);
    require_finite_table("g_k", policies.g_k, points);
    require_finite_table("g_c", policies.g_c, points);
    require_finite_table("euler_errors", euler_errors, points);
    const Table& g_k = policies.g_k;
    if (text_files)
        write_table_file("euler_errors.txt", euler_errors, parse_layout(row_layout(euler_errors.nz, "F20.10")));
    // Copies the errors while they are still signed; the next call replaces euler_errors by its
    // logs, and the report's copy must not follow.
    AccuracyReport report{{}, euler_errors};
    report.summary = simulate_accuracy(console, model, euler_errors, g_k);
    report_grid_edge(console, report.summary, model.calibration.sim_length, model.calibration.grid_coverage);
    return report;
}

}  // namespace growth
