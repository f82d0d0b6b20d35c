#include <cmath>

#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "apps/vfi_labor/sweep_end.hpp"
#include "common/calibration.hpp"
#include "labor/labor_choice.hpp"
#include "labor/period_payoff.hpp"
#include "labor/refine_choice_labor.hpp"

namespace growth {

namespace {

// Below this many grid points the bracket of a refinement would be too coarse
// to be worth it, and none takes place.
constexpr std::int32_t refine_min_points = 20;

}  // namespace

void iterate_value_labor_literal(TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                                 const double* grid, std::int32_t nk, const std::vector<double>& z,
                                 const Matrix& transition) {
    const std::int32_t nz = calibration.nz;
    Table new_value = make_table(nk, nz);
    Table new_capital = make_table(nk, nz);
    Table new_labor = make_table(nk, nz);

    std::int32_t sweep = 1;
    for (;;) {
        const bool may_refine = sweep >= 2 && nk > refine_min_points;
        for (std::int32_t i = 1; i <= nk; ++i) {
            const double k = grid[i - 1];
            // Last strict improvement of the previous shock state's search.
            std::int32_t carry = 1;
            for (std::int32_t j = 1; j <= nz; ++j) {
                const std::int32_t start = j == 1 ? 1 : carry;
                double best = search_floor;
                bool refined = false;
                for (std::int32_t l = start; l <= nk; ++l) {
                    const double labor = solve_labor(grid[l - 1], k, z[j - 1]);
                    const double c = consumption_with_labor(k, z[j - 1], labor, grid[l - 1]);
                    if (!(c > 0.0)) break;
                    double expected = 0.0;
                    for (std::int32_t m = 1; m <= nz; ++m) expected = expected + transition(j, m) * value(l, m);
                    const double val = period_payoff_labor(c, labor) + calibration.beta * expected;
                    if (val > best) {
                        best = val;
                        new_labor(i, j) = labor;
                        new_capital(i, j) = grid[l - 1];
                        carry = l;
                    } else if (!refined && may_refine) {
                        const RefinedChoiceLabor r =
                            refine_choice_labor(l, j, k, z[j - 1], grid, nk, transition, value);
                        refined = true;
                        if (r.value > best) {
                            best = r.value;
                            new_labor(i, j) = r.labor;
                            new_capital(i, j) = r.k_next;
                        }
                    }
                }
                new_value(i, j) = best;
            }
        }
        const SweepChange change = sweep_change(new_value, value, new_labor, g_l);
        value.data = new_value.data;
        g_l.data = new_labor.data;
        g_k.data = new_capital.data;
        if (report_sweep(console, sweep, change)) {
            finish_value_labor(console, change.sup_norm, g_c, g_k, g_l, grid, nk, z);
            return;
        }
        ++sweep;
    }
}

}  // namespace growth
