/*
 * Fills the capital nodes by repeated addition from the lower end, then reports the stored result
 * without changing it.
 */
#include "common/capital_grid.hpp"

#include "common/formatted.hpp"
#include "common/free_form.hpp"

namespace growth {

void compute_capital_grid(CapitalGrid& grid, double coverage, std::int32_t n, double center) {
    grid.points.assign(static_cast<std::size_t>(n), 0.0);
    grid.points[0] = (1.0 - coverage) * center;
    // With coverage 0.25, n 1000 and center 74.5188 the first point is about 55.889 and the step
    // about 0.0373. n must be at least 2, since the step divides by n - 1.
    const double step = ((coverage * 2.0) * center) / static_cast<double>(n - 1);
    // A running sum: the last point carries the accumulated rounding.
    for (std::int32_t i = 1; i <= n - 1; ++i) grid.points[i] = grid.points[i - 1] + step;
    grid.step = step;
}

void build_capital_grid(TextSink& console, CapitalGrid& grid, double coverage, std::int32_t n, double center) {
    compute_capital_grid(grid, coverage, n, center);
    report_capital_grid(console, grid, coverage);
}

void report_capital_grid(TextSink& console, const CapitalGrid& grid, double coverage, bool write_file) {
    const auto n = static_cast<std::int32_t>(grid.points.size());
    blank_record(console);
    write_free_form(console, {"Grid generated with ", n, "grid points with step size of", grid.step,
                              "and coverage of +-", coverage * 100.0, "percent"});
    blank_record(console);
    if (!write_file) return;

    TextSink file = open_result_file("grid_k.txt");
    // The layout has a single field, so it starts again for each point and puts one point on each
    // record.
    write_formatted(file, parse_layout("F20.10"), {std::span<const double>(grid.points)});
    close_result_file(file);
}

}  // namespace growth
