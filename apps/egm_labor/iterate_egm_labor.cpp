/*
 * Solves for the value function by iterating on an endogenous grid with labor taken from a given
 * policy g_l. Each iteration turns the last value into a discounted expectation, fits a cubic to
 * get its slope, derives consumption from slope and labor, solves for the current capital behind
 * each next-period grid point, and interpolates the value back to the grid. Labor is then read
 * again from g_l at the new capital, so value and labor are what one iteration hands to the next.
 * The threaded form and the literal form follow the same steps, and both return the value times
 * 1-beta.
 */
#include "apps/egm_labor/iterate_egm_labor.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "apps/egm_labor/cubic_slope_fit.hpp"
#include "apps/egm_labor/expected_value.hpp"
#include "apps/egm_labor/solve_capital_labor.hpp"
#include "apps/egm_labor/stage_labor_range.hpp"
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

constexpr std::int32_t report_every = 10;
// A double literal, not a single-precision one.
constexpr double inner_tolerance_factor = 0.1;

// Has to run before the convergence test: a comparison with NaN is false, so a NaN distance would
// otherwise pass for one that has fallen to the tolerance.
void check_distance(double distance) {
    if (std::isnan(distance)) throw SolverDiverged("iterate_egm_labor: the distance of the iteration is not a number");
}

// What the run summary calls the endogenous capital's steps kept in their bracket.
constexpr const char* endogenous_capital_halvings = "endogenous capital: Newton steps kept inside the bracket";

// Goes by the flat storage of value, so from needs at least as many cells.
void scale_into(const Model& model, Table& value, const Table& from) {
    for (std::size_t q = 0; q < value.data.size(); ++q) value.data[q] = from.data[q] * model.derived.one_minus_beta;
}

}  // namespace

// On entry value is the starting value and endo_capital the capital at which labor is first read
// from g_l. During the loop value only holds beta times the expectation; the iterates live in
// previous and new_value, and value gets its result at the very end. endo_capital is left as the
// last iteration solved it, or untouched if none ran.
std::int32_t iterate_egm_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                               Table& endo_capital, const Table& g_l, double sup_norm) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    Table labor = make_table(nk, nz);
    // One count per column, so that pieces running at the same time never add to a shared total;
    // they are summed after the loop.
    std::vector<std::int64_t> column_kept(static_cast<std::size_t>(nz));
    for_each_piece(static_cast<std::size_t>(nz), [&](std::size_t c) {
        const auto j = static_cast<std::int32_t>(c) + 1;
        interp_linear_many_hinted(points, g_l.column(j).data(), endo_capital.column(j).data(), nk,
                                  labor.column(j).data());
        column_kept[c] = keep_stage_labor_in_range(labor.column(j).data(), 0, nk);
    });
    std::int64_t labor_kept = std::accumulate(column_kept.begin(), column_kept.end(), std::int64_t{0});
    check_stage_labor(labor, endo_capital, points, nk);
    // A copy, because the first phase overwrites value while the last iterate is still being read.
    Table previous = value;
    const Matrix4 inverse = cubic_fit_inverse(points, nk);
    // A sup_norm of 0.001 gives a tolerance of 0.0001 here, so the stage is solved tighter than
    // the norm it is handed.
    const double inner_tolerance = inner_tolerance_factor * sup_norm;

    // Factors that depend only on the state or only on the grid point.
    std::vector<double> exp_z(static_cast<std::size_t>(nz));
    std::vector<double> alpha_exp_z(static_cast<std::size_t>(nz));
    for (std::int32_t j = 0; j < nz; ++j) {
        exp_z[j] = std::exp(z[j]);
        alpha_exp_z[j] = model.calibration.alpha * exp_z[j];
    }
    // Powers of the grid points, passed to the capital solve beside points[i]; they have to be
    // rebuilt if the solve is ever given another point.
    std::vector<double> k_pow_alpha(static_cast<std::size_t>(nk));
    std::vector<double> k_pow_alpha_minus_one(static_cast<std::size_t>(nk));
    for (std::int32_t i = 0; i < nk; ++i) {
        k_pow_alpha[i] = real_power(points[i], model.calibration.alpha);
        k_pow_alpha_minus_one[i] = real_power(points[i], model.derived.alpha_minus_one);
    }

    Table slope = make_table(nk, nz);
    Table endo_value = make_table(nk, nz);
    Table new_value = make_table(nk, nz);

    // Three phases an iteration, each a for_each_piece call whose pieces of
    // one column's rows the threads take as they become free: the
    // expectation, whose column's slope is fitted by the piece that finishes
    // the column last (the fit sums the whole column in order); the
    // consumption, endogenous value and capital with their Newton solves; the
    // value and labor interpolated back and the rows' largest change, which
    // the calling thread combines into the distance (largest_change.hpp)
    // before it counts, checks and reports the iteration.
    const StageColumnPieces columns = stage_column_pieces(nk, nz);
    const std::size_t column_pieces = columns.per_column;
    const std::size_t pieces = columns.count;
    // Not reset between iterations in this function: finishes_last is given the iteration number
    // along with the counter.
    std::vector<std::atomic<std::size_t>> expected_pieces(static_cast<std::size_t>(nz));
    // Whether a piece's endogenous capital is finite and increasing.
    std::vector<std::uint8_t> piece_increasing(pieces);
    std::vector<double> distance_parts(pieces);
    std::vector<std::int32_t> piece_halvings(pieces);
    std::vector<std::int64_t> piece_kept(pieces);
    const bool points_increasing = nodes_increasing(points, nk);

    std::int32_t counter = 0;
    const double first_distance = 1.0;
    // With a sup_norm of 10 the tolerance is 1, not below the first distance, so no iteration
    // runs: the starting value is returned times 1-beta with a count of 0. The negated comparison
    // sends a NaN tolerance the same way.
    if (!(inner_tolerance < first_distance)) {
        record_safeguard(settings, stage_labor_kept, labor_kept);
        scale_into(model, value, previous);
        return counter;
    }
    LoopGuard guard("endogenous-grid stage", settings, inner_tolerance);
    std::int64_t halvings = 0;
    // The two tables trade roles after each iteration, which saves a copy; next_value is filled
    // completely before it is read.
    Table* last_value = &previous;
    Table* next_value = &new_value;
    for (std::size_t iteration = 0;; ++iteration) {
        for_each_piece(pieces, [&](std::size_t p) {
            const auto [j, first, last] = columns.at(p);
            // Reads these rows in every column of last_value but writes only column j of value, so
            // pieces do not overlap in what they write.
            expected_value_column_rows(*last_value, transition, value, j, first, last);
            double* w = value.column(j).data();
            const double beta = model.calibration.beta;
            for (std::int32_t i = first; i < last; ++i) w[i] = beta * w[i];
            // Asked only after the piece has multiplied its rows by beta, since the fit reads the
            // whole column and must not meet undiscounted rows.
            if (finishes_last(expected_pieces[static_cast<std::size_t>(j - 1)], column_pieces, iteration))
                cubic_fit_slope(inverse, points, w, nk, slope.column(j).data());
        });
        // A separate phase because the slope of a column exists only once all of its rows have
        // been through the expectation.
        for_each_piece(pieces, [&](std::size_t p) {
            const auto [j, first, last] = columns.at(p);
            const double* w = value.column(j).data();
            const double* d = slope.column(j).data();
            const double* l = labor.column(j).data();
            double* ev = endo_value.column(j).data();
            double* ek = endo_capital.column(j).data();
            for (std::int32_t i = first; i < last; ++i) {
                // Row i stands for next-period capital points[i]; l[i] is the labor found at the
                // endogenous capital of the previous iteration, held fixed during the solve below.
                const double c = consumption_at_slope_labor(model, leisure_marginal_labor(model, l[i]), d[i]);
                ev[i] = utility_at_stage_labor(model, l[i], c) + w[i];
                ek[i] = solve_capital_labor_from(model, exp_z[j - 1], alpha_exp_z[j - 1],
                                                 real_power(l[i], model.derived.one_minus_alpha), c, points[i],
                                                 k_pow_alpha[i], k_pow_alpha_minus_one[i], piece_halvings[p]);
            }
            piece_increasing[p] = nodes_increasing_rows(ek, first, last);
        });
        // The labor is overwritten once every solve has read it.
        for_each_piece(pieces, [&](std::size_t p) {
            const auto [j, first, last] = columns.at(p);
            const double* ek = endo_capital.column(j).data();
            // Has to wait for this phase: the whole column of endogenous capital and the flags of
            // all its pieces must be in place.
            const bool increasing = columns.column_increasing(ek, j, piece_increasing);
            interp_linear_rows_hinted(ek, endo_value.column(j).data(), points, nk, increasing, first, last,
                                      next_value->column(j).data());
            // The opposite direction to the line above: here the grid points are the nodes and the
            // endogenous capital the targets, giving the labor for the next iteration.
            interp_linear_rows_hinted(points, g_l.column(j).data(), ek, nk, points_increasing, first, last,
                                      labor.column(j).data());
            piece_kept[p] += keep_stage_labor_in_range(labor.column(j).data(), first, last);
            // The change is taken over flat indices, with columns stored one after another: for nk
            // = 100, j = 3 and first = 20 the part starts at 2 * 100 + 20 = 220.
            const std::size_t column_start = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk);
            distance_parts[p] =
                largest_change_part_passing_nan(*next_value, *last_value, column_start + static_cast<std::size_t>(first),
                                    column_start + static_cast<std::size_t>(last));
        });
        const double distance = combine_largest_change_from_first_cell(*next_value, *last_value, distance_parts);
        // Per-piece counts are moved into the 64-bit totals and zeroed, so that no iteration is
        // counted twice and the 32-bit counts stay small.
        for (std::size_t p = 0; p < pieces; ++p) {
            halvings += piece_halvings[p];
            labor_kept += piece_kept[p];
            piece_halvings[p] = 0;
            piece_kept[p] = 0;
        }
        // From here on last_value is the newest iterate, which the guard call and the final
        // scaling both rely on.
        std::swap(last_value, next_value);
        ++counter;
        check_distance(distance);
        if (counter % report_every == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
        // A distance equal to the tolerance counts as converged.
        if (!(inner_tolerance < distance)) {
            guard.converged(counter, distance);
            break;
        }
        // These two tables determine the next iteration; the others are recomputed from them.
        guard.after_iteration(counter, distance, {last_value, &labor});
    }
    record_safeguard(settings, endogenous_capital_halvings, halvings);
    // Includes the values kept in range when labor was first interpolated, before the loop.
    record_safeguard(settings, stage_labor_kept, labor_kept);
    scale_into(model, value, *last_value);
    return counter;
}

// The same iteration in plain serial loops, with full-scan interpolation and with the expectation
// and cubic fit written out. The expectation adds its terms from 0 in order of m, as
// expected_value_block does, because another order could round differently.
std::int32_t iterate_egm_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                       Table& value, Table& endo_capital, const Table& g_l, double sup_norm) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    Table labor = make_table(nk, nz);
    std::int64_t labor_kept = 0;
    for (std::int32_t j = 1; j <= nz; ++j) {
        interp_linear_many_scan(points, g_l.column(j).data(), endo_capital.column(j).data(), nk,
                                labor.column(j).data());
        labor_kept += keep_stage_labor_in_range(labor.column(j).data(), 0, nk);
    }
    check_stage_labor(labor, endo_capital, points, nk);
    Table previous = value;
    const Matrix4 inverse = cubic_fit_inverse(points, nk);
    const double inner_tolerance = inner_tolerance_factor * sup_norm;

    Table derivative = make_table(nk, nz);
    Table consumption = make_table(nk, nz);
    Table endo_value = make_table(nk, nz);
    Table new_value = make_table(nk, nz);

    double distance = 1.0;
    std::int32_t counter = 0;
    if (!(inner_tolerance < distance)) {
        record_safeguard(settings, stage_labor_kept, labor_kept);
        scale_into(model, value, previous);
        return counter;
    }
    LoopGuard guard("endogenous-grid stage", settings, inner_tolerance);
    std::int64_t halvings = 0;
    while (inner_tolerance < distance) {
        ++counter;
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * previous(i, m);
                value(i, j) = model.calibration.beta * sum;
            }
        }
        // Least-squares cubic by the normal equations: t collects the sums of 1, k, k^2 and k^3
        // times the column, and inverse times t gives the coefficients.
        for (std::int32_t j = 1; j <= nz; ++j) {
            double t[4] = {0.0, 0.0, 0.0, 0.0};
            for (std::int32_t i = 1; i <= nk; ++i) {
                const double k = points[i - 1];
                const double x[4] = {1.0, k, k * k, k * (k * k)};
                for (int a = 0; a < 4; ++a) t[a] = t[a] + x[a] * value(i, j);
            }
            double b[4] = {0.0, 0.0, 0.0, 0.0};
            // Starts at 1 because the constant term drops out of the derivative.
            for (int r = 1; r < 4; ++r) {
                double sum = 0.0;
                for (int a = 0; a < 4; ++a) sum = sum + inverse[r][a] * t[a];
                b[r] = sum;
            }
            for (std::int32_t i = 1; i <= nk; ++i) {
                const double k = points[i - 1];
                // The slope b1 + 2 b2 k + 3 b3 k^2: with b1 = 1, b2 = 2, b3 = 0.5 and k = 2 it is
                // 4 * 1.5 + (4 * 2 + 1) = 15.
                derivative(i, j) = (k * k) * (3.0 * b[3]) + ((2.0 * b[2]) * k + b[1]);
            }
        }
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                const double l = labor(i, j);
                consumption(i, j) =
                    consumption_at_slope_labor(model, leisure_marginal_labor(model, l), derivative(i, j));
                endo_value(i, j) = utility_at_stage_labor(model, l, consumption(i, j)) + value(i, j);
            }
        }
        // Fills endo_capital(i, j) and adds the returned count to halvings; it must finish before
        // labor is overwritten below.
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j)
                halvings += solve_capital_labor(model, endo_capital(i, j), z[j - 1], labor(i, j), consumption(i, j),
                                                points[i - 1]);
        for (std::int32_t j = 1; j <= nz; ++j) {
            interp_linear_many_scan(endo_capital.column(j).data(), endo_value.column(j).data(), points, nk,
                                    new_value.column(j).data());
            interp_linear_many_scan(points, g_l.column(j).data(), endo_capital.column(j).data(), nk,
                                    labor.column(j).data());
            labor_kept += keep_stage_labor_in_range(labor.column(j).data(), 0, nk);
        }
        distance = largest_change_from_first_cell(new_value, previous);
        check_distance(distance);
        // Copied only after the distance has been measured against the old iterate.
        previous.data = new_value.data;
        if (counter % report_every == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
        // The same test as the loop condition, so converged is reported exactly once, on the last
        // pass.
        if (inner_tolerance < distance)
            guard.after_iteration(counter, distance, {&previous, &labor});
        else
            guard.converged(counter, distance);
    }
    record_safeguard(settings, endogenous_capital_halvings, halvings);
    record_safeguard(settings, stage_labor_kept, labor_kept);
    scale_into(model, value, previous);
    return counter;
}

}  // namespace growth::egm_labor
