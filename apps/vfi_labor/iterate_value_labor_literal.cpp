/*
 * Solves the model by repeated sweeps over all (capital, shock) points, each searched against the
 * previous sweep's value table. Results collect in separate tables and replace the caller's only
 * after the whole sweep, so no point reads a half-updated value. The loop ends once report_sweep
 * returns true.
 */
#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "apps/vfi_labor/search_point_literal.hpp"
#include "apps/vfi_labor/sweep_end.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"

namespace growth::vfi_labor {

void iterate_value_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                                 Table& g_k, Table& g_c, Table& g_l) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    Table new_value = make_table(nk, nz);
    Table new_capital = make_table(nk, nz);
    Table new_labor = make_table(nk, nz);

    LoopGuard guard("value iteration", settings, model.calibration.tolerance);
    std::int32_t sweep = 1;
    for (;;) {
        const bool may_refine = sweep >= 2 && nk > refine_min_points;
        for (std::int32_t i = 1; i <= nk; ++i) {
            // Last strict improvement of the previous shock state's search.
            std::int32_t carry = 1;
            for (std::int32_t j = 1; j <= nz; ++j) {
                const std::int32_t start = j == 1 ? 1 : carry;
                const LiteralPointResult r = search_point_literal(model, i, j, start, may_refine, value);
                new_value(i, j) = r.best;
                // Where nothing was chosen, capital and labor stay as the sweep before left them,
                // since these tables outlive the sweep.
                if (r.chosen) {
                    new_capital(i, j) = r.k_next;
                    new_labor(i, j) = r.labor;
                }
                // A last_l of 0 leaves carry alone: if state 1 ends at 7 and state 2 improves
                // nowhere, state 3 also starts at 7.
                if (r.last_l > 0) carry = r.last_l;
            }
        }
        // Must precede the copies, after which old and new would be equal.
        const SweepChange change = sweep_change(new_value, value, new_labor, g_l);
        value.data = new_value.data;
        g_l.data = new_labor.data;
        g_k.data = new_capital.data;
        if (report_sweep(model, console, sweep, change)) {
            guard.converged(sweep, change.sup_norm);
            finish_value_labor(model, console, change.sup_norm, g_c, g_k, g_l);
            return;
        }
        guard.after_iteration(sweep, change.sup_norm, {&value, &g_l, &g_k});
        ++sweep;
    }
}

}  // namespace growth::vfi_labor
