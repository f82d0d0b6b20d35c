#include "nolabor/euler_errors_nolabor.hpp"
#include "common/real_power.hpp"

#include <cmath>

#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"
#include "nolabor/utility_nolabor.hpp"

namespace growth {

namespace {

// Rows of one column in a piece of the next consumption, and rows (of every
// column) in a piece of the errors: tens of microseconds of searches and real
// powers each.
constexpr std::size_t next_consumption_rows_per_piece = 512;
constexpr std::size_t error_rows_per_piece = 64;

}  // namespace

void compute_euler_errors_nolabor(const Model& model, Table& euler_errors, const Table& g_k, const Table& g_c) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    const double alpha = model.calibration.alpha;
    const double beta = model.calibration.beta;
    const double delta = model.calibration.delta;

    // Next consumption: the consumption policy of each state at the capital
    // chosen there, a column's rows at a time; then the errors of rows at a
    // time, which need the rows' next consumption in every state. Every cell
    // is computed as the whole-table loops compute it, so that the pieces can
    // run on any threads.
    const bool points_increasing = nodes_increasing(points, nk);
    const std::size_t per_column = piece_count(static_cast<std::size_t>(nk), next_consumption_rows_per_piece);
    Table c_next = make_table(nk, nz);
    for_each_piece(per_column * static_cast<std::size_t>(nz), [&](std::size_t p) {
        const auto j = static_cast<std::int32_t>(p / per_column) + 1;
        const PieceRange rows = piece_range(static_cast<std::size_t>(nk), next_consumption_rows_per_piece, p % per_column);
        interp_linear_rows_hinted(points, g_c.column(j).data(), g_k.column(j).data(), nk, points_increasing,
                                  static_cast<std::int32_t>(rows.begin), static_cast<std::int32_t>(rows.end),
                                  c_next.column(j).data());
    });

    // Marginal terms: u'(c_next) (nolabor/utility_nolabor.hpp) times the gross
    // return, a real power.
    Table marginal = make_table(nk, nz);
    const std::size_t row_pieces = piece_count(static_cast<std::size_t>(nk), error_rows_per_piece);
    for_each_piece(row_pieces, [&](std::size_t p) {
        const PieceRange rows = piece_range(static_cast<std::size_t>(nk), error_rows_per_piece, p);
        const auto first = static_cast<std::int32_t>(rows.begin) + 1;
        const auto last = static_cast<std::int32_t>(rows.end);
        for (std::int32_t i = first; i <= last; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                const double t = real_power(g_k(i, j), model.derived.alpha_minus_one);
                const double gross_return = ((std::exp(z[j - 1]) * alpha) * t + 1.0) - delta;
                const double c = c_next(i, j);
                marginal(i, j) = marginal_utility_nolabor(model, c) * gross_return;
            }
        }
        // The term of next state m is built from the policy chosen at (k_i, z_m) of
        // the same row, not from the capital chosen at (k_i, z_j).
        for (std::int32_t i = first; i <= last; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * marginal(i, m);
                const double c_implied = consumption_at_marginal_utility_nolabor(model, beta * sum);
                euler_errors(i, j) = 1.0 - c_implied / g_c(i, j);
            }
        }
    });
}

void euler_errors_nolabor(const Model& model, Table& euler_errors, const Table& /*value*/, const Table& g_k,
                          const Table& g_c) {
    compute_euler_errors_nolabor(model, euler_errors, g_k, g_c);
    write_table_file("euler_errors.txt", euler_errors, parse_layout(row_layout(euler_errors.nz, "F20.10")));
}

}  // namespace growth
