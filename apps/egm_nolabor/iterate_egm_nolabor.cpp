#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "apps/egm_nolabor/interp_linear_sorted.hpp"
#include "apps/egm_nolabor/solve_capital_nolabor.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "common/free_form.hpp"
#include "common/interpolation.hpp"
#include "common/largest_change.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/real_power.hpp"
#include "common/solver_error.hpp"
#include "nolabor/expectation_over_shocks.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::egm_nolabor {

namespace {

// What the recovery after convergence needs from the last iteration.
struct EndogenousPoints {
    Table consumption;
    Table resources;
    Table value;
};

EndogenousPoints make_endogenous_points(std::int32_t nk, std::int32_t nz) {
    return {make_table(nk, nz), make_table(nk, nz), make_table(nk, nz)};
}

// The resources of every grid point in every state, pieces of a column's rows
// on any threads.
Table resources_on_grid(const Model& model) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const std::int32_t nz = model.calibration.nz;
    Table y = make_table(nk, nz);
    const std::size_t per_column = pieces_per_column(nk);
    for_each_piece(per_column * static_cast<std::size_t>(nz), [&](std::size_t p) {
        const auto [j, first, last] = column_piece(nk, p);
        double* out = y.column(j).data();
        for (std::int32_t i = first; i < last; ++i) out[i] = resources_nolabor(model, points[i], z[j - 1]);
    });
    return y;
}

void report_progress(TextSink& console, std::int32_t counter, double distance) {
    if (counter % 50 == 0) write_free_form(console, {"Iteration: ", counter, "Tolerance ", distance});
}

// What the run summary calls the capital recovery's steps kept in their bracket.
constexpr const char* capital_recovery_halvings = "capital recovery: Newton steps kept inside the bracket";

// Current capital of every endogenous point, then value, capital and
// consumption carried back onto the grid.
void recover_policies(const Model& model, const SolverSettings& settings, const EndogenousPoints& endo, Table& value,
                      Table& g_k, Table& g_c) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const std::int32_t nz = model.calibration.nz;
    Table endo_capital = make_table(nk, nz);
    std::int64_t halvings = 0;
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            halvings +=
                solve_capital_nolabor(model, endo_capital(i, j), endo.resources(i, j), z[j - 1], points[i - 1]);
    record_safeguard(settings, capital_recovery_halvings, halvings);
    for (std::int32_t j = 1; j <= nz; ++j) {
        const double* nodes = endo_capital.column(j).data();
        interp_linear_many(nodes, endo.value.column(j).data(), points, nk, value.column(j).data());
        interp_linear_many(nodes, points, points, nk, g_k.column(j).data());
        interp_linear_many(nodes, endo.consumption.column(j).data(), points, nk, g_c.column(j).data());
    }
}

// The rows of one column in a piece of the endogenous points and of the
// interpolations back onto the grid: some microseconds of real powers or of
// walking a piece, far more than its hand-out.
constexpr std::int32_t point_rows_per_piece = 256;
constexpr std::int32_t interpolation_rows_per_piece = 512;

// The endogenous points of rows [first, last) of a column whose continuation
// value is w: the consumption from the derivative of w into c[0, last -
// first), the value and the resources into v[first, last) and res[first,
// last).
void endogenous_points_rows(const Model& model, const double* w, std::int32_t first, std::int32_t last, double* c,
                            double* v, double* res) {
    // Locals, so that the stores below cannot be taken to change them.
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const double h = model.grid.step;
    const double two_h = 2.0 * h;
    const double minus_inv_tau = model.derived.minus_inv_tau;
    const double inv_one_minus_tau = model.derived.inv_one_minus_tau;
    const UtilityForm form = model.derived.utility;
    const std::int32_t n = last - first;
    // The differences first (into v, which keeps them until the utility
    // has used them) and the rest after the powers, so that the loops without
    // calls vectorize.
    const std::int32_t inner_first = std::max(first, std::int32_t{1});
    const std::int32_t inner_last = std::min(last, nk - 1);
    for (std::int32_t i = inner_first; i < inner_last; ++i) v[i] = (w[i + 1] - w[i - 1]) / two_h;
    if (first == 0) v[0] = (w[1] - w[0]) / h;
    if (last == nk) v[nk - 1] = (w[nk - 1] - w[nk - 2]) / h;
    for (std::int32_t q = 0; q < n; ++q) c[q] = consumption_at_marginal_utility(minus_inv_tau, v[first + q]);
    if (form == UtilityForm::TauTwo) {
        for (std::int32_t i = first; i < last; ++i) {
            const double ci = c[i - first];
            v[i] = utility_tau_two(inv_one_minus_tau, ci) + w[i];
            res[i] = ci + points[i];
        }
        return;
    }
    // utility_at_slope's product where every slope takes it, in a loop
    // without calls.
    if (form == UtilityForm::General && slopes_positive_finite(v + first, n)) {
        for (std::int32_t i = first; i < last; ++i) {
            const double ci = c[i - first];
            v[i] = utility_product_at_slope(inv_one_minus_tau, ci, v[i]) + w[i];
            res[i] = ci + points[i];
        }
        return;
    }
    for (std::int32_t i = first; i < last; ++i) {
        const double ci = c[i - first];
        v[i] = utility_at_slope(model, ci, v[i]) + w[i];
        res[i] = ci + points[i];
    }
}

// A thread's rows of one column's endogenous points, kept from piece to piece
// so that they stay in its cache.
struct ColumnScratch {
    std::vector<double> consumption;
    std::vector<double> value;
    std::vector<double> resources;
};

ColumnScratch& column_scratch(std::int32_t nk) {
    thread_local ColumnScratch scratch;
    const auto rows = static_cast<std::size_t>(nk);
    if (scratch.value.size() < rows) {
        scratch.consumption.resize(rows);
        scratch.value.resize(rows);
        scratch.resources.resize(rows);
    }
    return scratch;
}

// Column j of the value on the grid from its continuation value w: the
// column's endogenous points, then their value interpolated at the resources
// y of the grid points into out. One column a piece, so that the
// interpolation reads the points while they are in the cache of the thread
// that computed them.
void value_on_grid_column(const Model& model, const double* w, const double* y, bool y_ascending, double* out) {
    const std::int32_t nk = model.nk();
    ColumnScratch& s = column_scratch(nk);
    endogenous_points_rows(model, w, 0, nk, s.consumption.data(), s.value.data(), s.resources.data());
    const bool increasing = nodes_increasing(s.resources.data(), nk);
    interp_linear_rows(s.resources.data(), s.value.data(), y, nk, increasing, y_ascending, 0, nk, out);
}

// The pieces of rows of one column on more than one thread, so that the
// columns' work divides evenly among the threads (41 whole columns take three
// turns of 15 threads, the last with four threads idle). Piece q of a column
// owns its nodes [first, last) and the queries that fall on them: those above
// the resources of node first - 1 and at most those of node last - 1, the
// thresholds that every piece of the column computes alike. So a piece needs
// its own rows' endogenous points and two beyond, and the pieces' queries
// never overlap.
struct SplitColumn {
    std::int32_t nk;
    std::int32_t pieces;  // per column
    std::int32_t rows;    // nodes per piece, the last piece fewer

    SplitColumn(std::int32_t rows_in_column, std::int32_t per_column)
        : nk(rows_in_column), pieces(per_column), rows((rows_in_column + per_column - 1) / per_column) {}
    std::int32_t first(std::int32_t q) const { return std::min(nk, q * rows); }
    std::int32_t last(std::int32_t q) const { return std::min(nk, (q + 1) * rows); }
};

// Pieces per column on this many threads: one on a single thread; else as
// many as give pieces of at least 128 rows, up to four (164 pieces at 41
// columns, eleven each on 15 threads). A piece costs its own rows' work and
// a few points more.
std::int32_t split_pieces_per_column(std::int32_t nk, int threads) {
    if (threads <= 1) return 1;
    return std::clamp(nk / 128, 1, 4);
}

// The resources of endogenous point i alone, into res[i] (and its value into
// v[i]): the bits of the whole column's computation.
void endogenous_point(const Model& model, const double* w, std::int32_t i, double* v, double* res) {
    double c = 0.0;
    endogenous_points_rows(model, w, i, i + 1, &c, v, res);
}

// The walk of interp_linear_rows over the queries [first, last), for queries
// above node lo + 1 (any, if lo is 0) and at most node hi - 2 (any, if hi is
// n), the nodes known only in [lo, hi): the same values. False, leaving the
// rest of the queries, where the literal scan's choice needs a node below lo
// (a run of equal distances, from rounding).
bool walk_known_nodes(const double* x, const double* y, const double* t, std::int32_t n, std::int32_t lo,
                      std::int32_t hi, std::int32_t first, std::int32_t last, double* out) {
    if (first >= last) return true;
    auto k = static_cast<std::int32_t>(std::lower_bound(x + lo, x + hi, t[first]) - x);
    for (std::int32_t q = first; q < last; ++q) {
        const double tq = t[q];
        while (k < hi && x[k] < tq) ++k;
        std::int32_t b = nearest_node_near(x, tq, k, n);
        if (b < 0) {
            if (lo > 0) return false;
            b = nearest_node_increasing(x, tq, k, n);
        }
        out[q] = interp_on_segment(x, y, tq, segment_beside_node(x, tq, b, n));
    }
    return true;
}

// Piece q of column j's value on the grid (see SplitColumn), from the
// column's continuation value w and its resources y on the grid, ascending.
// False where the piece cannot give the bits of value_on_grid_column (nodes
// not increasing, or the scan needs nodes the piece does not have); then it
// has written nothing outside its own queries and the column must be done
// whole.
bool value_on_grid_piece(const Model& model, const double* w, const double* y, const SplitColumn& split, std::int32_t q,
                         double* out) {
    const std::int32_t nk = model.nk();
    ColumnScratch& s = column_scratch(nk);
    double* v = s.value.data();
    double* x = s.resources.data();
    const std::int32_t first = split.first(q);
    const std::int32_t last = split.last(q);
    // The thresholds between pieces: the resources of node first - 1 of each
    // piece but the first, strictly increasing, or the pieces' queries could
    // overlap.
    double below = -std::numeric_limits<double>::infinity();
    double above = std::numeric_limits<double>::infinity();
    double previous = -std::numeric_limits<double>::infinity();
    for (std::int32_t r = 1; r < split.pieces; ++r) {
        const std::int32_t node = split.first(r) - 1;
        if (node < 0 || node >= nk - 1) return false;
        endogenous_point(model, w, node, v, x);
        const double threshold = x[node];
        if (!(threshold > previous) || !std::isfinite(threshold)) return false;
        previous = threshold;
        if (r == q) below = threshold;
        if (r == q + 1) above = threshold;
    }
    const std::int32_t lo = std::max(first - 2, std::int32_t{0});
    const std::int32_t hi = std::min(last + 1, nk);
    endogenous_points_rows(model, w, lo, hi, s.consumption.data(), v, x);
    if (!nodes_increasing_rows(x, lo, hi)) return false;
    const auto query_first =
        q == 0 ? std::int32_t{0} : static_cast<std::int32_t>(std::upper_bound(y, y + nk, below) - y);
    const auto query_last =
        q + 1 == split.pieces ? nk : static_cast<std::int32_t>(std::upper_bound(y, y + nk, above) - y);
    return walk_known_nodes(x, v, y, nk, lo, hi, query_first, query_last, out);
}

// Rows per piece of the expectation: at least four pieces for every thread,
// so that they balance, and as many rows as that allows up to 128, so that a
// piece reads each column's rows as one run that the processor's prefetching
// follows (16 rows are 41 runs of 128 bytes in tables far larger than the
// caches on a large grid). Of the sizes down to half that, the one whose
// pieces end soonest when every thread takes one in turn (10,000 rows on 15
// threads: 90 pieces of 112 rows, six each, instead of 79 of 128, of which
// four threads take a sixth); one thread, the largest. A multiple of 16 rows,
// the register block of the expectation; a row's sums are the same bits in a
// piece of any size.
std::size_t expectation_rows_per_piece_for(std::int32_t nk) {
    const std::size_t block = expectation_rows_per_piece;
    const auto threads = static_cast<std::size_t>(max_team_threads());
    const auto rows = static_cast<std::size_t>(nk);
    const std::size_t largest = std::clamp(rows / (4 * threads) / block * block, block, std::size_t{128});
    if (threads == 1) return largest;
    std::size_t best = largest;
    std::size_t best_span = std::numeric_limits<std::size_t>::max();
    for (std::size_t size = largest; size >= block && 2 * size >= largest; size -= block) {
        const std::size_t span = piece_count(piece_count(rows, size), threads) * size;
        if (span < best_span) {
            best = size;
            best_span = span;
        }
    }
    return best;
}

// The pieces of `rows_per_piece` rows that cover the nz columns of nk rows,
// column after column.
struct ColumnPieces {
    std::int32_t nk;
    std::int32_t rows_per_piece;
    std::size_t per_column;

    ColumnPieces(std::int32_t rows, std::int32_t per_piece)
        : nk(rows),
          rows_per_piece(per_piece),
          per_column(piece_count(static_cast<std::size_t>(rows), static_cast<std::size_t>(per_piece))) {}
    std::size_t count(std::int32_t nz) const { return per_column * static_cast<std::size_t>(nz); }
    // Piece p's 1-based column and 0-based rows [first, last).
    ColumnPiece operator[](std::size_t p) const {
        const PieceRange rows =
            piece_range(static_cast<std::size_t>(nk), static_cast<std::size_t>(rows_per_piece), p % per_column);
        return {static_cast<std::int32_t>(p / per_column) + 1, static_cast<std::int32_t>(rows.begin),
                static_cast<std::int32_t>(rows.end)};
    }
    // Whether column j is nodes_increasing, from its pieces' nodes_increasing_rows.
    bool column_increasing(const double* column, std::int32_t j, const std::vector<std::uint8_t>& piece_ok) const {
        return pieces_increasing(column, nk, rows_per_piece, &piece_ok[static_cast<std::size_t>(j - 1) * per_column]);
    }
};

// recover_policies with the Newton solves and the interpolations split over
// threads in pieces of a column's rows.
void recover_policies_parallel(const Model& model, const SolverSettings& settings, const EndogenousPoints& endo,
                               Table& value, Table& g_k, Table& g_c) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const std::int32_t nz = model.calibration.nz;
    Table endo_capital = make_table(nk, nz);
    const ColumnPieces solves(nk, point_rows_per_piece);
    std::vector<std::uint8_t> piece_increasing(solves.count(nz));
    std::vector<std::int64_t> piece_halvings(solves.count(nz));
    for_each_piece(solves.count(nz), [&](std::size_t p) {
        const auto [j, first, last] = solves[p];
        for (std::int32_t i = first; i < last; ++i)
            piece_halvings[p] +=
                solve_capital_nolabor(model, endo_capital(i + 1, j), endo.resources(i + 1, j), z[j - 1], points[i]);
        piece_increasing[p] = nodes_increasing_rows(endo_capital.column(j).data(), first, last);
    });
    record_safeguard(settings, capital_recovery_halvings,
                     std::accumulate(piece_halvings.begin(), piece_halvings.end(), std::int64_t{0}));
    const bool points_ascending = queries_ascending(points, nk);
    const ColumnPieces queries(nk, interpolation_rows_per_piece);
    for_each_piece(queries.count(nz), [&](std::size_t p) {
        const auto [j, first, last] = queries[p];
        const double* nodes = endo_capital.column(j).data();
        const bool increasing = solves.column_increasing(nodes, j, piece_increasing);
        interp_linear_rows(nodes, endo.value.column(j).data(), points, nk, increasing, points_ascending, first, last,
                           value.column(j).data());
        interp_linear_rows(nodes, points, points, nk, increasing, points_ascending, first, last, g_k.column(j).data());
        interp_linear_rows(nodes, endo.consumption.column(j).data(), points, nk, increasing, points_ascending, first,
                           last, g_c.column(j).data());
    });
}

}  // namespace

bool egm_iteration_continues(const Model& model, double distance, std::int32_t counter) {
    if (std::isnan(distance))
        throw SolverDiverged("iterate_egm_nolabor: the distance of iteration " + std::to_string(counter) +
                             " is not a number; the iteration cannot converge");
    return !(distance <= model.calibration.tolerance);
}

void iterate_egm_nolabor_literal(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                                 Table& g_k, Table& g_c) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const Matrix& transition = model.chain.transition;
    const double beta = model.calibration.beta;
    const double h = model.grid.step;
    const double* points = model.grid.points.data();

    const Table y = resources_on_grid(model);
    Table derivative = make_table(nk, nz);
    EndogenousPoints endo = make_endogenous_points(nk, nz);
    Table value_on_grid = make_table(nk, nz);
    Table new_w = make_table(nk, nz);
    std::vector<bool> y_ascending(static_cast<std::size_t>(nz));
    for (std::int32_t j = 1; j <= nz; ++j) y_ascending[j - 1] = queries_ascending(y.column(j).data(), nk);

    LoopGuard guard("endogenous-grid iteration", settings, model.calibration.tolerance);
    double distance = 1.0;
    std::int32_t counter = 0;
    while (egm_iteration_continues(model, distance, counter)) {
        if (counter > 0) guard.after_iteration(counter, distance, {&value});
        counter = counter + 1;
        Table& w = value;
        for (std::int32_t j = 1; j <= nz; ++j) {
            derivative(1, j) = (w(2, j) - w(1, j)) / h;
            derivative(nk, j) = (w(nk, j) - w(nk - 1, j)) / h;
            for (std::int32_t i = 2; i <= nk - 1; ++i) derivative(i, j) = (w(i + 1, j) - w(i - 1, j)) / (2.0 * h);
        }
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j) {
                endo.consumption(i, j) = consumption_at_marginal_utility_nolabor(model, derivative(i, j));
                // u(c): with tau = 2 the integer power c^(1-tau) = c^-1 times
                // 1/(1-tau); with other tau but 1, c times the slope it inverts
                // (c^-tau), one power a point.
                endo.value(i, j) = utility_at_slope(model, endo.consumption(i, j), derivative(i, j)) + w(i, j);
                endo.resources(i, j) = endo.consumption(i, j) + points[i - 1];
            }
        for (std::int32_t j = 1; j <= nz; ++j)
            interp_linear_many(endo.resources.column(j).data(), endo.value.column(j).data(), y.column(j).data(), nk,
                               value_on_grid.column(j).data());
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * value_on_grid(i, m);
                new_w(i, j) = beta * sum;
            }
        distance = 0.0;
        for (std::int32_t j = 1; j <= nz; ++j)
            distance = largest_change_any_nan(new_w.column(j).data(), w.column(j).data(), nk, distance);
        std::copy(new_w.data.begin(), new_w.data.end(), w.data.begin());
        report_progress(console, counter, distance);
    }
    guard.converged(counter, distance);

    recover_policies(model, settings, endo, value, g_k, g_c);
}

void iterate_egm_nolabor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                         Table& g_k, Table& g_c) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const Matrix& transition = model.chain.transition;
    const double beta = model.calibration.beta;

    const Table y = resources_on_grid(model);
    EndogenousPoints endo = make_endogenous_points(nk, nz);
    Table value_on_grid = make_table(nk, nz);
    Table new_w = make_table(nk, nz);
    std::vector<bool> y_ascending(static_cast<std::size_t>(nz));
    for (std::int32_t j = 1; j <= nz; ++j) y_ascending[j - 1] = queries_ascending(y.column(j).data(), nk);

    // Two phases an iteration, each a for_each_piece call whose pieces the
    // threads take as they become free: the value on the grid of one column,
    // its endogenous points kept in the thread's cache for its interpolation;
    // rows of the expectation (they need the rows' value in every column),
    // with their largest change. The calling thread then combines the changes
    // into the distance (not a number if any is, else the largest, in any
    // order), counts, reports and checks the iteration.
    const ColumnPieces point_pieces(nk, point_rows_per_piece);
    const std::size_t expectation_rows = expectation_rows_per_piece_for(nk);
    const std::size_t row_pieces = piece_count(static_cast<std::size_t>(nk), expectation_rows);
    std::vector<double> distance_parts(row_pieces);
    const ShockTerms terms = make_shock_terms(transition);
    // The columns in pieces of rows where every column's resources on the
    // grid ascend (they do not change from iteration to iteration).
    const bool all_ascending = std::all_of(y_ascending.begin(), y_ascending.end(), [](bool a) { return a; });
    const SplitColumn split(nk, all_ascending ? split_pieces_per_column(nk, max_team_threads()) : 1);
    std::vector<std::uint8_t> split_done(static_cast<std::size_t>(nz) * static_cast<std::size_t>(split.pieces));
    std::vector<std::int32_t> redo_columns;
    redo_columns.reserve(static_cast<std::size_t>(nz));

    LoopGuard guard("endogenous-grid iteration", settings, model.calibration.tolerance);
    double distance = 1.0;
    std::int32_t counter = 0;
    while (egm_iteration_continues(model, distance, counter)) {
        if (counter > 0) guard.after_iteration(counter, distance, {&value});
        if (split.pieces == 1) {
            for_each_piece(static_cast<std::size_t>(nz), [&](std::size_t p) {
                const auto j = static_cast<std::int32_t>(p) + 1;
                value_on_grid_column(model, value.column(j).data(), y.column(j).data(), y_ascending[j - 1],
                                     value_on_grid.column(j).data());
            });
        } else {
            for_each_piece(split_done.size(), [&](std::size_t p) {
                const auto j = static_cast<std::int32_t>(p / static_cast<std::size_t>(split.pieces)) + 1;
                const auto q = static_cast<std::int32_t>(p % static_cast<std::size_t>(split.pieces));
                split_done[p] = value_on_grid_piece(model, value.column(j).data(), y.column(j).data(), split, q,
                                                    value_on_grid.column(j).data());
            });
            // The columns that a piece could not do: whole, as one thread
            // would, one a piece (early iterations may have many).
            redo_columns.clear();
            for (std::int32_t j = 1; j <= nz; ++j) {
                const auto begin = split_done.begin() + static_cast<std::ptrdiff_t>(j - 1) * split.pieces;
                if (!std::all_of(begin, begin + split.pieces, [](std::uint8_t ok) { return ok != 0; }))
                    redo_columns.push_back(j);
            }
            for_each_piece(redo_columns.size(), [&](std::size_t p) {
                const std::int32_t j = redo_columns[p];
                value_on_grid_column(model, value.column(j).data(), y.column(j).data(), y_ascending[j - 1],
                                     value_on_grid.column(j).data());
            });
        }
        // The new continuation value and its distance, rows at a time.
        for_each_piece(row_pieces, [&](std::size_t p) {
            const PieceRange rows = piece_range(static_cast<std::size_t>(nk), expectation_rows, p);
            const auto first = static_cast<std::int32_t>(rows.begin);
            const auto last = static_cast<std::int32_t>(rows.end);
            distance_parts[p] =
                expectation_over_shocks_rows_change(value_on_grid, terms, beta, new_w, value, first, last);
        });
        counter = counter + 1;
        distance = 0.0;
        for (const double part : distance_parts) distance = combine_largest_changes_any_nan(distance, part);
        std::swap(value.data, new_w.data);
        report_progress(console, counter, distance);
    }
    guard.converged(counter, distance);
    // The consumption of the last iteration's points, from its starting value
    // (the table swapped out at its end): the bits the iteration found.
    if (counter > 0)
        for_each_piece(point_pieces.count(nz), [&](std::size_t p) {
            const auto [j, first, last] = point_pieces[p];
            endogenous_points_rows(model, new_w.column(j).data(), first, last,
                                   endo.consumption.column(j).data() + first, endo.value.column(j).data(),
                                   endo.resources.column(j).data());
        });
    recover_policies_parallel(model, settings, endo, value, g_k, g_c);
}

}  // namespace growth::egm_nolabor
