/*
 * Turns the tables a sweep has just produced into a convergence decision and the next sweep's
 * input. A SweepChange comes by one of two routes: sweep_change compares whole tables and copies
 * nothing, while make_change_parts, take_sweep_pieces and combine_change, run in that order,
 * measure and copy piece by piece. report_sweep judges the result, and finish_value_labor derives
 * consumption from the policies it is handed.
 */
#include "apps/vfi_labor/sweep_end.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/free_form.hpp"
#include "common/largest_change.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/solver_error.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

SweepChange sweep_change(const Table& new_value, const Table& value, const Table& new_labor, const Table& g_l) {
    return SweepChange{largest_change(new_value, value, 0, value.data.size()),
                       largest_change(new_labor, g_l, 0, g_l.data.size())};
}

ChangeParts make_change_parts(std::size_t entries) {
    // entries must equal the tables' entry count: take_sweep_piece cuts its ranges from value's
    // size with the same cells_per_piece, and p indexes both.
    const std::size_t pieces = piece_count(entries, cells_per_piece);
    return ChangeParts{std::vector<double>(pieces), std::vector<double>(pieces)};
}

void take_sweep_piece(ChangeParts& parts, const Table& new_value, Table& value, const Table& new_labor, Table& g_l,
                      const Table& new_capital, Table& g_k, std::size_t p) {
    const PieceRange r = piece_range(value.data.size(), cells_per_piece, p);
    // Measured before the copies below; afterwards old and new would be equal and the change would
    // read zero.
    parts.value[p] = largest_change(new_value, value, r.begin, r.end);
    parts.labor[p] = largest_change(new_labor, g_l, r.begin, r.end);
    std::copy(new_value.data.begin() + r.begin, new_value.data.begin() + r.end, value.data.begin() + r.begin);
    std::copy(new_labor.data.begin() + r.begin, new_labor.data.begin() + r.end, g_l.data.begin() + r.begin);
    std::copy(new_capital.data.begin() + r.begin, new_capital.data.begin() + r.end, g_k.data.begin() + r.begin);
}

void take_sweep_pieces(ChangeParts& parts, const Table& new_value, Table& value, const Table& new_labor, Table& g_l,
                       const Table& new_capital, Table& g_k) {
    // Each piece writes only its own slot p and its own entries, so the pieces need no order or
    // lock.
    for_each_piece(parts.value.size(), [&](std::size_t p) {
        take_sweep_piece(parts, new_value, value, new_labor, g_l, new_capital, g_k, p);
    });
}

SweepChange combine_change(const ChangeParts& parts) {
    return SweepChange{combine_largest_changes(parts.value), combine_largest_changes(parts.labor)};
}

bool report_sweep(const Model& model, TextSink& console, std::int32_t sweep, const SweepChange& change) {
    write_free_form(console,
                    {"Iteration =", sweep, "sup_norm =", change.sup_norm, "and labor change", change.labor_change});
    // A not-a-number norm compares false with the tolerance below, so without this throw it would
    // read as "not yet converged".
    if (std::isnan(change.sup_norm))
        throw SolverDiverged("iterate_value_labor: the sup norm of sweep " + std::to_string(sweep) +
                             " is not a number; the iteration cannot converge");
    // Strict, and on the value alone: with a tolerance of 1e-6, a norm of exactly 1e-6 asks for
    // another sweep, however small the labor change.
    return change.sup_norm < model.calibration.tolerance;
}

void finish_value_labor(const Model& model, TextSink& console, double sup_norm, Table& g_c, const Table& g_k,
                        const Table& g_l) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    blank_record(console);
    write_free_form(console, {"Successfully converged with sup_norm ", sup_norm});
    // Tables count from 1, grid and z from 0: g_c(1, 1) uses grid[0] and z[0].
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= g_c.nz; ++j)
            g_c(i, j) = consumption_with_labor(model, grid[i - 1], z[j - 1], g_l(i, j), g_k(i, j));
}

}  // namespace growth::vfi_labor
