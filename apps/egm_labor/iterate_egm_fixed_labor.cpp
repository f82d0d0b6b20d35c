#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "apps/egm_labor/expected_value.hpp"
#include "apps/egm_labor/stage_pieces.hpp"
#include "common/free_form.hpp"
#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/largest_change.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/real_power.hpp"
#include "common/solver_error.hpp"
#include "labor/utility_labor.hpp"

namespace growth::egm_labor {

namespace {

constexpr std::int32_t report_every = 100;
// Rows of a part of a column's interpolation back to the grid: some ten
// microseconds of segment searches, far more than a part's hand-out.
constexpr std::size_t interpolation_rows = 2048;

// The finite-difference slope of column w at 0-based point i: one-sided at the
// ends (divided by h), central inside (divided by 2h).
inline double slope_at(const double* w, std::int32_t i, std::int32_t nk, double h) {
    if (i == 0) return (w[1] - w[0]) / h;
    if (i == nk - 1) return (w[nk - 1] - w[nk - 2]) / h;
    return (w[i + 1] - w[i - 1]) / (2.0 * h);
}

void check_distance(double distance) {
    if (std::isnan(distance))
        throw SolverDiverged("iterate_egm_fixed_labor: the distance of the iteration is not a number");
}

// Resources (1-delta) k_i + exp(z_j) k_i^alpha l^(1-alpha) of the grid states
// of rows [first, last).
void grid_resources_rows(const Model& model, double labor_power, Table& resources, std::int32_t first,
                         std::int32_t last) {
    const double* points = model.grid.points.data();
    const std::vector<double>& z = model.chain.z;
    for (std::int32_t i = first + 1; i <= last; ++i) {
        const double k = points[i - 1];
        for (std::int32_t j = 1; j <= model.calibration.nz; ++j)
            resources(i, j) = model.derived.one_minus_delta * k +
                              std::exp(z[j - 1]) * real_power(k, model.calibration.alpha) * labor_power;
    }
}

// The stage's constants: the grid and the fixed labor's leisure terms of
// marginal utility and of utility (labor/utility_labor.hpp).
struct FixedLaborStage {
    const double* points;
    std::int32_t nk;
    double h;
    double leisure_marginal;
    double leisure_utility;  // (1-l)^((1-theta)(1-tau))
    double log_leisure;      // (1-theta) log(1-l), the leisure term of log utility
};

FixedLaborStage fixed_labor_stage(const Model& model, double labor) {
    return FixedLaborStage{model.grid.points.data(),
                           model.nk(),
                           model.grid.step,
                           leisure_marginal_labor(model, labor),
                           leisure_utility_labor(model, labor),
                           log_leisure_labor(model, labor)};
}

inline double consumption_at(const Model& model, const FixedLaborStage& s, const double* w, std::int32_t i) {
    return consumption_at_slope_labor(model, s.leisure_marginal, slope_at(w, i, s.nk, s.h));
}

// The endogenous value and resources of rows [first, last) of column j (w its
// column of the continuation value).
void endogenous_points(const Model& model, const FixedLaborStage& s, const double* w, double* ev, double* er,
                       std::int32_t first, std::int32_t last) {
    for (std::int32_t i = first; i < last; ++i) {
        const double c = consumption_at(model, s, w, i);
        ev[i] = utility_at_fixed_leisure(model, s.leisure_utility, s.log_leisure, c) + w[i];
        er[i] = c + s.points[i];
    }
}

// new_w = beta * E[value_on_grid] on rows [first, last); returns their largest
// |new_w - w| (as largest_change_part).
double continuation_rows(const Model& model, const Table& value_on_grid, const Table& w,
                         Table& new_w, std::int32_t first, std::int32_t last) {
    expected_value_rows(value_on_grid, model.chain.transition, new_w, first, last);
    double largest = -HUGE_VAL;
    const std::int32_t nz = model.calibration.nz;
    const double beta = model.calibration.beta;
    for (std::int32_t j = 1; j <= nz; ++j) {
        double* nw = new_w.column(j).data();
        const double* wj = w.column(j).data();
        for (std::int32_t i = first; i < last; ++i) {
            nw[i] = beta * nw[i];
            const double d = std::fabs(nw[i] - wj[i]);
            largest = (d > largest) ? d : largest;
        }
    }
    return largest;
}

}  // namespace

std::int32_t iterate_egm_fixed_labor(const Model& model, const SolverSettings& settings, TextSink& console,
                                     Table& value, double labor) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const double labor_power = real_power(labor, model.derived.one_minus_alpha);
    const FixedLaborStage stage = fixed_labor_stage(model, labor);

    Table resources = make_table(nk, nz);
    Table endo_value = make_table(nk, nz);
    Table endo_resources = make_table(nk, nz);
    Table new_w = make_table(nk, nz);
    Table value_on_grid = make_table(nk, nz);

    // Two phases an iteration, each a for_each_piece call whose pieces the
    // threads take as they become free: the endogenous points of one column's
    // rows, the piece that finishes a column last going on with the column's
    // value interpolated back (it needs all the column's points; a segment is
    // found from anywhere, so parts of the rows give the bits of the whole
    // column's interpolation); then rows of
    // the expectation (they need the rows' value in every column), whose
    // pieces leave the largest change of their rows, which the calling thread
    // combines into the distance (largest_change.hpp) before it counts,
    // checks and reports the iteration.
    const StageColumnPieces columns = stage_column_pieces(nk, nz);
    const std::size_t point_pieces = columns.count;
    // The column's interpolation, which waits for all of the column's points,
    // is cut into parts of interpolation_rows rows, a call of for_each_piece
    // inside the piece: threads that have no piece left take parts of it, so
    // that a column finished near the end of the phase does not hold the
    // others up for a whole column's interpolation.
    const std::size_t interpolation_parts = piece_count(static_cast<std::size_t>(nk), interpolation_rows);
    const std::size_t expectation_rows = stage_expectation_rows(nk);
    const std::size_t row_pieces = piece_count(static_cast<std::size_t>(nk), expectation_rows);
    // Whether a piece's endogenous resources are finite and increasing, and
    // how many pieces of each column have finished (finishes_last).
    std::vector<std::uint8_t> piece_increasing(point_pieces);
    std::vector<std::atomic<std::size_t>> finished_pieces(static_cast<std::size_t>(nz));
    std::vector<double> distance_parts(row_pieces, -HUGE_VAL);
    double first_change = 0.0;
    for_each_piece(row_pieces, [&](std::size_t p) {
        const PieceRange rows = piece_range(static_cast<std::size_t>(nk), expectation_rows, p);
        grid_resources_rows(model, labor_power, resources, static_cast<std::int32_t>(rows.begin),
                            static_cast<std::int32_t>(rows.end));
    });
    LoopGuard guard("fixed-labor stage", settings, model.calibration.tolerance);
    Table* w = &value;
    Table* next_w = &new_w;
    std::int32_t counter = 0;
    for (std::size_t iteration = 0;; ++iteration) {
        for_each_piece(point_pieces, [&](std::size_t p) {
            const auto [j, first, last] = columns.at(p);
            double* er = endo_resources.column(j).data();
            endogenous_points(model, stage, w->column(j).data(), endo_value.column(j).data(), er, first, last);
            piece_increasing[p] = nodes_increasing_rows(er, first, last);
            if (!finishes_last(finished_pieces[static_cast<std::size_t>(j - 1)], columns.per_column, iteration))
                return;
            const bool increasing = columns.column_increasing(er, j, piece_increasing);
            const double* ev = endo_value.column(j).data();
            const double* targets = resources.column(j).data();
            double* out = value_on_grid.column(j).data();
            for_each_piece(interpolation_parts, [&](std::size_t q) {
                const PieceRange rows = piece_range(static_cast<std::size_t>(nk), interpolation_rows, q);
                interp_linear_rows_hinted(er, ev, targets, nk, increasing, static_cast<std::int32_t>(rows.begin),
                                          static_cast<std::int32_t>(rows.end), out);
            });
        });
        for_each_piece(row_pieces, [&](std::size_t p) {
            const PieceRange rows = piece_range(static_cast<std::size_t>(nk), expectation_rows, p);
            distance_parts[p] = continuation_rows(model, value_on_grid, *w, *next_w,
                                                  static_cast<std::int32_t>(rows.begin),
                                                  static_cast<std::int32_t>(rows.end));
            if (p == 0) first_change = std::fabs(next_w->data[0] - w->data[0]);
        });
        const double distance = combine_largest_change_from_first_cell(first_change, distance_parts);
        ++counter;
        check_distance(distance);
        if (counter % report_every == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
        if (!(distance > model.calibration.tolerance)) {
            guard.converged(counter, distance);
            break;
        }
        guard.after_iteration(counter, distance, {&value_on_grid});
        std::swap(w, next_w);
    }
    for (std::size_t q = 0; q < value.data.size(); ++q)
        value.data[q] = value_on_grid.data[q] * model.derived.one_minus_beta;
    return counter;
}

std::int32_t iterate_egm_fixed_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                             Table& value, double labor) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const Matrix& transition = model.chain.transition;
    const double* points = model.grid.points.data();
    const double h = model.grid.step;
    const double labor_power = std::pow(labor, model.derived.one_minus_alpha);

    Table resources = make_table(nk, nz);
    grid_resources_rows(model, labor_power, resources, 0, nk);
    Table derivative = make_table(nk, nz);
    Table consumption = make_table(nk, nz);
    Table endo_value = make_table(nk, nz);
    Table endo_resources = make_table(nk, nz);
    Table value_on_grid = make_table(nk, nz);
    Table new_w = make_table(nk, nz);

    LoopGuard guard("fixed-labor stage", settings, model.calibration.tolerance);
    double distance = 1.0;
    std::int32_t counter = 0;
    for (;;) {
        if (distance <= model.calibration.tolerance) {
            guard.converged(counter, distance);
            break;
        }
        ++counter;
        for (std::int32_t j = 1; j <= nz; ++j) {
            derivative(1, j) = (value(2, j) - value(1, j)) / h;
            derivative(nk, j) = (value(nk, j) - value(nk - 1, j)) / h;
            for (std::int32_t i = 2; i <= nk - 1; ++i)
                derivative(i, j) = (value(i + 1, j) - value(i - 1, j)) / (2.0 * h);
        }
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                consumption(i, j) =
                    consumption_at_slope_labor(model, leisure_marginal_labor(model, labor), derivative(i, j));
                endo_value(i, j) =
                    utility_at_fixed_leisure(model, leisure_utility_labor(model, labor), log_leisure_labor(model, labor),
                                             consumption(i, j)) +
                    value(i, j);
                endo_resources(i, j) = consumption(i, j) + points[i - 1];
            }
        }
        for (std::int32_t j = 1; j <= nz; ++j)
            interp_linear_many_scan(endo_resources.column(j).data(), endo_value.column(j).data(),
                                    resources.column(j).data(), nk, value_on_grid.column(j).data());
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * value_on_grid(i, m);
                new_w(i, j) = model.calibration.beta * sum;
            }
        }
        distance = largest_change_from_first_cell(new_w, value);
        check_distance(distance);
        value.data = new_w.data;
        if (counter % report_every == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
        if (distance > model.calibration.tolerance) guard.after_iteration(counter, distance, {&value_on_grid});
    }
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) value(i, j) = value_on_grid(i, j) * model.derived.one_minus_beta;
    return counter;
}

}  // namespace growth::egm_labor
