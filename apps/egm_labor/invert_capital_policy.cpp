#include "apps/egm_labor/invert_capital_policy.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/solver_error.hpp"

namespace growth::egm_labor {

namespace {

// Each pass narrows the bracket to 0.6 of its width, so 200 passes narrow it
// by 1e-44: more passes mean a bracket that rounding keeps from narrowing to
// the tolerance (a capital of some billions).
constexpr std::int32_t inversion_pass_limit = 200;

[[noreturn]] void not_narrowed(double width) {
    char figures[160];
    std::snprintf(figures, sizeof figures, "its bracket is %.17g wide, the tolerance %.17g", width, bracket_tolerance);
    throw NotConverged("policy inversion stopped without converging after " + std::to_string(inversion_pass_limit) +
                           " passes: " + figures,
                       "policy inversion", inversion_pass_limit, width, bracket_tolerance);
}

// The search itself, with the interpolated policy g as a callable. Each pass
// keeps the sub-bracket with the better point (the upper one on equal scores)
// and places one new point 40 percent of the way from the kept inner point to
// the kept outer end; the weights are single-precision literals whose sum
// exceeds 1, so the new points sit slightly above the weighted mean.
template <typename Policy>
double section_search(double target, double half_width, Policy&& g) {
    const double w_low = section_weight_low;
    const double w_high = section_weight_high;
    auto score = [&](double x) { return -std::fabs(g(x) - target); };

    double lo = target - half_width;
    double hi = target + half_width;
    double x1 = hi * w_low + lo * w_high;
    double x2 = hi * w_high + lo * w_low;
    double f1 = score(x1);
    double f2 = score(x2);
    for (std::int32_t pass = 1;; ++pass) {
        if (f1 > f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = lo * w_low + x1 * w_high;
            f1 = score(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = hi * w_low + x2 * w_high;
            f2 = score(x2);
        }
        const double width = std::fabs(hi - lo);
        if (width < bracket_tolerance) break;
        if (!std::isfinite(width)) break;
        if (pass == inversion_pass_limit) not_narrowed(width);
    }
    return x1;
}

// The policy of one column on increasing nodes, its segment search started from
// the previous query's: successive points of a search lie close together, and
// so do the searches for neighbouring targets.
struct HintedPolicy {
    const double* x;
    const double* y;
    std::int32_t n;
    std::int32_t hint = 0;
    double operator()(double t) { return interp_linear_hinted(x, y, t, n, hint); }
};

// Cells per piece of the table: a search costs some forty interpolations.
constexpr std::size_t inversion_cells_per_piece = 128;

}  // namespace

double inversion_half_width(const Model& model) {
    return 1.0 * (model.steady_state.k_ss / steady_state_labor.k_ss) *
           (model.calibration.grid_coverage / calibration.grid_coverage);
}

void invert_capital_policy(double& result, double target, const double* points, const double* policy, std::int32_t nk,
                           double half_width) {
    result = section_search(target, half_width, [&](double x) { return interp_linear(points, policy, x, nk); });
}

void invert_capital_policy_literal(double& result, double target, const double* points, const double* policy,
                                   std::int32_t nk, double half_width) {
    result = section_search(target, half_width, [&](double x) { return interp_linear_scan(points, policy, x, nk); });
}

void invert_capital_policy_table(Table& endo_capital, const double* points, const Table& g_k, std::int32_t nk,
                                 double half_width) {
    const std::size_t cells = endo_capital.data.size();
    const std::size_t pieces = piece_count(cells, inversion_cells_per_piece);
    if (!nodes_increasing(points, nk)) {
        for_each_piece(pieces, [&](std::size_t p) {
            const PieceRange r = piece_range(cells, inversion_cells_per_piece, p);
            for_each_column_piece(nk, r.begin, r.end, [&](std::int32_t j, std::int32_t first, std::int32_t last) {
                for (std::int32_t i = first; i < last; ++i)
                    invert_capital_policy(endo_capital(i + 1, j), points[i], points, g_k.column(j).data(), nk,
                                          half_width);
            });
        });
        return;
    }
    // Every cell is independent of the others, so the table is filled column by
    // column, which lets the segment hint follow the targets up the grid; each
    // piece of a column starts its own hint.
    for_each_piece(pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(cells, inversion_cells_per_piece, p);
        for_each_column_piece(nk, r.begin, r.end, [&](std::int32_t j, std::int32_t first, std::int32_t last) {
            HintedPolicy policy{points, g_k.column(j).data(), nk};
            double* out = endo_capital.column(j).data();
            for (std::int32_t i = first; i < last; ++i) out[i] = section_search(points[i], half_width, policy);
        });
    });
}

}  // namespace growth::egm_labor
