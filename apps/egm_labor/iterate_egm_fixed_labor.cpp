#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"

#include <cmath>

#include "apps/egm_labor/expected_value.hpp"
#include "apps/egm_labor/hinted_interpolation.hpp"
#include "apps/egm_labor/largest_change.hpp"
#include "common/calibration.hpp"
#include "common/free_form.hpp"
#include "common/interpolation.hpp"
#include "common/parallel_loops.hpp"
#include "common/solver_error.hpp"

namespace growth {

namespace {

constexpr std::int32_t report_every = 100;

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

// Resources (1-delta) k_i + exp(z_j) k_i^alpha l^(1-alpha) of every grid state.
Table grid_resources(const double* points, std::int32_t nk, const std::vector<double>& z, double labor_power) {
    Table resources = make_table(nk, calibration.nz);
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = points[i - 1];
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            resources(i, j) =
                derived::one_minus_delta * k + std::exp(z[j - 1]) * std::pow(k, calibration.alpha) * labor_power;
    }
    return resources;
}

}  // namespace

std::int32_t iterate_egm_fixed_labor(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk,
                                     const std::vector<double>& z, const Matrix& transition, double labor) {
    const std::int32_t nz = calibration.nz;
    const double* points = grid.points.data();
    const double h = grid.step;
    const double labor_power = std::pow(labor, derived::one_minus_alpha);
    // The labor factors of marginal utility and of utility, fixed for the stage.
    const double leisure_marginal = std::pow(1.0 - labor, derived::minus_leisure_exponent);
    const double leisure_utility = std::pow(1.0 - labor, derived::leisure_exponent);

    const Table resources = grid_resources(points, nk, z, labor_power);
    Table endo_value = make_table(nk, nz);
    Table endo_resources = make_table(nk, nz);
    Table value_on_grid = make_table(nk, nz);
    Table new_w = make_table(nk, nz);

    // Every cell of the endogenous points, every column of their interpolation
    // and every row of the expectation is a result of its own; the distance is
    // combined from the pieces of rows (largest_change.hpp).
    const std::size_t cells = value.data.size();
    const std::size_t cell_pieces = piece_count(cells, point_cells_per_piece);
    const std::size_t row_pieces = piece_count(static_cast<std::size_t>(nk), expectation_rows_per_piece);
    std::vector<double> distance_parts(row_pieces);

    double distance = 1.0;
    std::int32_t counter = 0;
    run_team([&](Team& team) {
        while (!team.stop) {
            SOLVER_OMP(omp for schedule(dynamic) nowait)
            for (std::size_t p = 0; p < cell_pieces; ++p) {
                const PieceRange r = piece_range(cells, point_cells_per_piece, p);
                for_each_column_piece(nk, r.begin, r.end, [&](std::int32_t j, std::int32_t first, std::int32_t last) {
                    const double* w = value.column(j).data();
                    double* ev = endo_value.column(j).data();
                    double* er = endo_resources.column(j).data();
                    for (std::int32_t i = first; i < last; ++i) {
                        const double d = slope_at(w, i, nk, h);
                        const double c =
                            std::pow(d * derived::inv_theta * leisure_marginal, derived::inv_mu_c_exponent);
                        ev[i] =
                            leisure_utility * std::pow(c, derived::theta_one_minus_tau) * derived::inv_one_minus_tau +
                            w[i];
                        er[i] = c + points[i];
                    }
                });
            }
            team_barrier(team);
            SOLVER_OMP(omp for schedule(dynamic) nowait)
            for (std::int32_t j = 1; j <= nz; ++j)
                interp_linear_many_hinted(endo_resources.column(j).data(), endo_value.column(j).data(),
                                          resources.column(j).data(), nk, value_on_grid.column(j).data());
            team_barrier(team);
            SOLVER_OMP(omp for schedule(dynamic) nowait)
            for (std::size_t p = 0; p < row_pieces; ++p) {
                const PieceRange rows = piece_range(static_cast<std::size_t>(nk), expectation_rows_per_piece, p);
                const auto first = static_cast<std::int32_t>(rows.begin);
                const auto last = static_cast<std::int32_t>(rows.end);
                expected_value_rows(value_on_grid, transition, new_w, first, last);
                double largest = -HUGE_VAL;
                for (std::int32_t j = 1; j <= nz; ++j) {
                    double* nw = new_w.column(j).data();
                    const double* w = value.column(j).data();
                    for (std::int32_t i = first; i < last; ++i) {
                        nw[i] = calibration.beta * nw[i];
                        const double d = std::fabs(nw[i] - w[i]);
                        largest = (d > largest) ? d : largest;
                    }
                }
                distance_parts[p] = largest;
            }
            team_barrier(team);
            team_master(team, [&] {
                ++counter;
                distance = combine_largest_change(new_w, value, distance_parts);
                check_distance(distance);
                value.data.swap(new_w.data);
                if (counter % report_every == 0)
                    write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
                team.stop = distance <= calibration.tolerance;
            });
        }
    });
    for (std::size_t q = 0; q < value.data.size(); ++q) value.data[q] = value_on_grid.data[q] * derived::one_minus_beta;
    return counter;
}

std::int32_t iterate_egm_fixed_labor_literal(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk,
                                             const std::vector<double>& z, const Matrix& transition, double labor) {
    const std::int32_t nz = calibration.nz;
    const double* points = grid.points.data();
    const double h = grid.step;
    const double labor_power = std::pow(labor, derived::one_minus_alpha);

    const Table resources = grid_resources(points, nk, z, labor_power);
    Table derivative = make_table(nk, nz);
    Table consumption = make_table(nk, nz);
    Table endo_value = make_table(nk, nz);
    Table endo_resources = make_table(nk, nz);
    Table value_on_grid = make_table(nk, nz);
    Table new_w = make_table(nk, nz);

    double distance = 1.0;
    std::int32_t counter = 0;
    for (;;) {
        if (distance <= calibration.tolerance) break;
        ++counter;
        for (std::int32_t j = 1; j <= nz; ++j) {
            derivative(1, j) = (value(2, j) - value(1, j)) / h;
            derivative(nk, j) = (value(nk, j) - value(nk - 1, j)) / h;
            for (std::int32_t i = 2; i <= nk - 1; ++i)
                derivative(i, j) = (value(i + 1, j) - value(i - 1, j)) / (2.0 * h);
        }
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                consumption(i, j) = std::pow(
                    derivative(i, j) * derived::inv_theta * std::pow(1.0 - labor, derived::minus_leisure_exponent),
                    derived::inv_mu_c_exponent);
                endo_value(i, j) = std::pow(1.0 - labor, derived::leisure_exponent) *
                                       std::pow(consumption(i, j), derived::theta_one_minus_tau) *
                                       derived::inv_one_minus_tau +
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
                new_w(i, j) = calibration.beta * sum;
            }
        }
        distance = std::fabs(new_w(1, 1) - value(1, 1));
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j)
                if (std::fabs(new_w(i, j) - value(i, j)) > distance) distance = std::fabs(new_w(i, j) - value(i, j));
        check_distance(distance);
        value.data = new_w.data;
        if (counter % report_every == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
    }
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) value(i, j) = value_on_grid(i, j) * derived::one_minus_beta;
    return counter;
}

}  // namespace growth
