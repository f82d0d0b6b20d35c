/*
 * Walks the capital grid upward from the start index, solving labor, consumption and expected
 * value for each candidate and keeping the best. At most one refinement runs on the way, and its
 * result competes with the grid candidates before and after it.
 */
#include "apps/vfi_labor/search_point_literal.hpp"

#include "common/model.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"
#include "labor/refine_choice_labor.hpp"

namespace growth::vfi_labor {

LiteralPointResult search_point_literal(const Model& model, std::int32_t i, std::int32_t j, std::int32_t start,
                                        bool may_refine, const Table& value) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const Matrix& transition = model.chain.transition;
    const double k = grid[i - 1];
    const double z_j = model.chain.z[j - 1];
    LiteralPointResult r{search_floor, 0, false, 0.0, 0.0};
    bool refined = false;
    for (std::int32_t l = start; l <= nk; ++l) {
        const double labor = solve_labor(model, grid[l - 1], k, z_j);
        const double c = consumption_with_labor(model, k, z_j, labor, grid[l - 1]);
        // The negated test also ends the search when consumption is not a number.
        if (!(c > 0.0)) break;
        double expected = 0.0;
        for (std::int32_t m = 1; m <= value.nz; ++m) expected = expected + transition(j, m) * value(l, m);
        const double val = period_payoff_labor(model, c, labor) + model.calibration.beta * expected;
        if (val > r.best) {
            r = LiteralPointResult{val, l, true, grid[l - 1], labor};
        } else if (!refined && may_refine) {
            // At the first candidate that does not improve; a fall in value
            // does not end the search.
            refined = true;
            const RefinedChoiceLabor q = refine_choice_labor(model, l, j, k, value);
            // last_l stays a grid index: if candidates 5 to 8 improve and 9 does not, refinement
            // gets l = 9 and last_l remains 8.
            if (q.value > r.best) r = LiteralPointResult{q.value, r.last_l, true, q.k_next, q.labor};
        }
    }
    return r;
}

}  // namespace growth::vfi_labor
