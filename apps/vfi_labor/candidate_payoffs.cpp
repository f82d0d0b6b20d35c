#include "apps/vfi_labor/candidate_payoffs.hpp"

#include <algorithm>
#include <limits>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "labor/period_payoff.hpp"

namespace growth::vfi_labor {

void block_maxima(const double* values, std::int32_t n, std::int32_t size, double* out) {
    for (std::int32_t b = 0; b * size < n; ++b) {
        double largest = -std::numeric_limits<double>::infinity();
        const std::int32_t end = std::min(n, (b + 1) * size);
        for (std::int32_t l = b * size; l < end; ++l)
            if (values[l] > largest) largest = values[l];
        out[b] = largest;
    }
}

CandidatePayoffs build_candidate_payoffs(const Model& model, const double* grid, std::int32_t nk,
                                         const std::vector<double>& z) {
    const std::int32_t nz = model.calibration.nz;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    const std::size_t slice = static_cast<std::size_t>(nz) * static_cast<std::size_t>(nk);
    const std::size_t fine_slice = static_cast<std::size_t>(nz) * static_cast<std::size_t>(block_count(nk, fine_block));
    const std::size_t coarse_slice =
        static_cast<std::size_t>(nz) * static_cast<std::size_t>(block_count(nk, coarse_block));

    CandidatePayoffs table;
    table.nk = nk;
    table.nz = nz;
    table.feasible.resize(points);
    table.first.resize(points);
    table.first_fine.resize(points);
    table.first_coarse.resize(points);
    table.condition.resize(points);
    // Left uninitialised on purpose: see the member's comment.
    table.payoff.reset(new double[static_cast<std::size_t>(nk) * slice]);
    table.fine_max.reset(new double[static_cast<std::size_t>(nk) * fine_slice]);
    table.coarse_max.reset(new double[static_cast<std::size_t>(nk) * coarse_slice]);

    SOLVER_OMP(omp parallel for schedule(dynamic))
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = grid[i - 1];
        std::size_t next = static_cast<std::size_t>(i - 1) * slice;
        std::size_t next_fine = static_cast<std::size_t>(i - 1) * fine_slice;
        std::size_t next_coarse = static_cast<std::size_t>(i - 1) * coarse_slice;
        for (std::int32_t j = 1; j <= nz; ++j) {
            const std::int32_t p = table.point(i, j);
            const LaborCondition q = labor_condition(model, k, z[j - 1]);
            table.condition[p] = q;
            table.first[p] = next;
            table.first_fine[p] = next_fine;
            table.first_coarse[p] = next_coarse;
            // Candidates in groups whose labor is solved side by side; the
            // group that holds the first infeasible candidate ends the point.
            std::int32_t feasible = nk;
            const LaborCondition* conditions[labor_lanes];
            for (const LaborCondition*& c : conditions) c = &table.condition[p];
            for (std::int32_t l = 1; l <= nk && feasible == nk; l += labor_lanes) {
                const std::int32_t n = std::min(labor_lanes, nk - l + 1);
                double labor[labor_lanes];
                solve_labor_many(model, grid + (l - 1), conditions, n, labor);
                double c[labor_lanes];
                for (std::int32_t r = 0; r < n; ++r)
                    c[r] = consumption_from_scale(model, q.output_scale, q.undepreciated, labor[r], grid[l - 1 + r]);
                std::int32_t r = 0;
                for (; r < n && c[r] > 0.0; ++r)
                    table.payoff[next + static_cast<std::size_t>(l - 1 + r)] =
                        period_payoff_labor(model, c[r], labor[r]);
                if (r < n) feasible = l - 1 + r;
            }
            table.feasible[p] = feasible;
            block_maxima(table.payoff.get() + next, feasible, fine_block, table.fine_max.get() + next_fine);
            block_maxima(table.payoff.get() + next, feasible, coarse_block, table.coarse_max.get() + next_coarse);
            next += static_cast<std::size_t>(feasible);
            next_fine += static_cast<std::size_t>(block_count(feasible, fine_block));
            next_coarse += static_cast<std::size_t>(block_count(feasible, coarse_block));
        }
    }
    return table;
}

}  // namespace growth::vfi_labor
