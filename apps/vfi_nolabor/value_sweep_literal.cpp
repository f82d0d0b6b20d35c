/*
 * Walks the candidates of next capital upward for each pair of capital point and shock state,
 * ending at the first that leaves no positive consumption. The states of one capital point are
 * chained: each starts at the last grid candidate that improved in an earlier state, so they must
 * run in ascending order. From sweep 2, the first candidate that fails to improve also triggers a
 * single refinement, whose value competes with the grid candidates for the same best.
 */
#include "apps/vfi_nolabor/value_sweep_literal.hpp"

#include <vector>
#include "apps/vfi_nolabor/refine_choice_nolabor.hpp"
#include "nolabor/utility_nolabor.hpp"

#include "common/model.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::vfi_nolabor {

void value_sweep_nolabor_literal(const Model& model, std::int32_t sweep, const Table& value, Table& new_value,
                                 Table& new_policy) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    const double beta = model.calibration.beta;
    // V(l, m) by its place in the column-major table.
    const double* v_data = value.data.data();
    const std::size_t stride = static_cast<std::size_t>(value.nk);
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = grid[i - 1];
        // Each capital point starts its own chain of start indices.
        std::int32_t carry = 1;
        for (std::int32_t j = 1; j <= nz; ++j) {
            std::vector<double> p_row(static_cast<std::size_t>(nz));
            for (std::int32_t m = 1; m <= nz; ++m) p_row[m - 1] = transition(j, m);
            // With carry at 7 after state 1, state 2 skips candidates 1 to 6. A refined choice
            // leaves carry alone.
            const std::int32_t start = (j == 1) ? 1 : carry;
            double best = search_floor;
            bool refined = false;
            for (std::int32_t l = start; l <= nk; ++l) {
                const double c = resources_nolabor(model, k, z[j - 1]) - grid[l - 1];
                // The negated test also ends the walk when consumption is not a number.
                if (!(c > 0.0)) break;
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + p_row[m - 1] * v_data[(m - 1) * stride + (l - 1)];
                const double val = scaled_payoff(model, c) + beta * sum;
                if (val > best) {
                    best = val;
                    new_policy(i, j) = grid[l - 1];
                    carry = l;
                } else if (!refined && sweep >= 2) {
                    const RefinedChoice r = refine_choice_nolabor(model, l, j, k, value);
                    refined = true;
                    if (r.value > best) {
                        best = r.value;
                        new_policy(i, j) = r.k_next;
                    }
                }
            }
            // Stays at search_floor when no candidate was feasible.
            new_value(i, j) = best;
        }
    }
}

}  // namespace growth::vfi_nolabor
