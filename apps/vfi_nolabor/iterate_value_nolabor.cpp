#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "apps/vfi_nolabor/value_sweep.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "common/formatted.hpp"
#include "common/free_form.hpp"
#include "common/largest_change.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/record_layout.hpp"
#include "common/solver_error.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::vfi_nolabor {

namespace {

// The end of a sweep: the sup norm of the change, then the new values and the
// new policy taken over, entry by entry.
double take_sweep(const Table& new_value, Table& value, const Table& new_policy, Table& g_k) {
    const double norm = largest_change(new_value, value);
    std::copy(new_value.data.begin(), new_value.data.end(), value.data.begin());
    std::copy(new_policy.data.begin(), new_policy.data.end(), g_k.data.begin());
    return norm;
}

// The progress record of a sweep; whether the iteration ends with it. Throws
// SolverDiverged when the sup norm is not a number.
bool sweep_ends_iteration(const Model& model, TextSink& console, const RecordLayout& progress, std::int32_t sweep,
                          double norm, LoopGuard& guard, const Table& value, const Table& g_k) {
    write_formatted(console, progress, {"Iteration =", sweep, "with sup_norm =", norm});
    if (std::isnan(norm))
        throw SolverDiverged("iterate_value_nolabor: the sup norm of sweep " + std::to_string(sweep) +
                             " is not a number; the iteration cannot converge");
    if (norm < model.calibration.tolerance) {
        guard.converged(sweep, norm);
        return true;
    }
    guard.after_iteration(sweep, norm, {&value, &g_k});
    return false;
}

// The closing records and the consumption policy.
void finish_iteration(const Model& model, TextSink& console, double norm, const Table& g_k, Table& g_c) {
    const double* grid = model.grid.points.data();
    const std::vector<double>& z = model.chain.z;
    blank_record(console);
    write_free_form(console, {"Successfully converged with sup_norm ", norm});
    for (std::int32_t i = 1; i <= model.nk(); ++i)
        for (std::int32_t j = 1; j <= model.calibration.nz; ++j)
            g_c(i, j) = resources_nolabor(model, grid[i - 1], z[j - 1]) - g_k(i, j);
}

template <class Sweep>
void iterate(const Model& model, const SolverSettings& settings, TextSink& console, Table& value, Table& g_k,
             Table& g_c, Sweep sweep_once) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const RecordLayout progress = parse_layout("A11,I4,A18,F16.13");
    // Created once for all sweeps; a policy entry no search writes keeps what
    // an earlier sweep left (0 before the first).
    Table new_value = make_table(nk, nz);
    Table new_policy = make_table(nk, nz);

    LoopGuard guard("value iteration", settings, model.calibration.tolerance);
    double norm = 0.0;
    for (std::int32_t sweep = 1;; ++sweep) {
        sweep_once(sweep, value, new_value, new_policy);
        norm = take_sweep(new_value, value, new_policy, g_k);
        if (sweep_ends_iteration(model, console, progress, sweep, norm, guard, value, g_k)) break;
    }
    finish_iteration(model, console, norm, g_k, g_c);
}

// iterate with the fast sweep in for_each_piece calls; the end of a sweep in
// pieces of entries, whose sup norms, taken piece after piece in order with
// the same step, give the whole table's.
void iterate_in_pieces(const Model& model, const SolverSettings& settings, TextSink& console, ValueSweepWork& work,
                       Table& value, Table& g_k, Table& g_c) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    const RecordLayout progress = parse_layout("A11,I4,A18,F16.13");
    Table new_value = make_table(nk, nz);
    Table new_policy = make_table(nk, nz);
    const ShockTerms terms = make_shock_terms(model.chain.transition);
    const std::size_t n = value.data.size();
    // Small enough that the few states of a large grid still give every thread
    // pieces of the change and the copy.
    constexpr std::size_t entries_per_piece = 2048;
    std::vector<double> parts(piece_count(n, entries_per_piece));

    LoopGuard guard("value iteration", settings, model.calibration.tolerance);
    double norm = 0.0;
    for (std::int32_t sweep = 1;; ++sweep) {
        value_sweep_pieces(work, terms, sweep, value, new_value, new_policy);
        for_each_piece(parts.size(), [&](std::size_t p) {
            const PieceRange r = piece_range(n, entries_per_piece, p);
            parts[p] = largest_change(new_value, value, r.begin, r.end);
            std::copy(new_value.data.begin() + r.begin, new_value.data.begin() + r.end, value.data.begin() + r.begin);
            std::copy(new_policy.data.begin() + r.begin, new_policy.data.begin() + r.end, g_k.data.begin() + r.begin);
        });
        norm = combine_largest_changes(parts);
        if (sweep_ends_iteration(model, console, progress, sweep, norm, guard, value, g_k)) break;
    }
    finish_iteration(model, console, norm, g_k, g_c);
}

}  // namespace

void iterate_value_nolabor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                           Table& g_k, Table& g_c) {
    ValueSweepWork work = make_value_sweep_work(model, settings);
    if (work.grid_increasing && model.nk() >= 2) {
        iterate_in_pieces(model, settings, console, work, value, g_k, g_c);
        return;
    }
    iterate(model, settings, console, value, g_k, g_c,
            [&](std::int32_t sweep, const Table& v, Table& new_value, Table& new_policy) {
                value_sweep_nolabor(work, sweep, v, new_value, new_policy);
            });
}

void iterate_value_nolabor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                   Table& value, Table& g_k, Table& g_c) {
    iterate(model, settings, console, value, g_k, g_c,
            [&](std::int32_t sweep, const Table& v, Table& new_value, Table& new_policy) {
                value_sweep_nolabor_literal(model, sweep, v, new_value, new_policy);
            });
}

}  // namespace growth::vfi_nolabor
