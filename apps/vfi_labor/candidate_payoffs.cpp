#include "apps/vfi_labor/candidate_payoffs.hpp"

#include <algorithm>

#include "common/calibration.hpp"
#include "labor/period_payoff.hpp"

namespace growth {

namespace {

std::int32_t block_count(std::int32_t nk) { return (nk + candidate_block - 1) / candidate_block; }

}  // namespace

CandidatePayoffs build_candidate_payoffs(const double* grid, std::int32_t nk, const std::vector<double>& z) {
    const std::int32_t nz = calibration.nz;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    const std::size_t slice = static_cast<std::size_t>(nz) * static_cast<std::size_t>(nk);
    const std::size_t block_slice = static_cast<std::size_t>(nz) * static_cast<std::size_t>(block_count(nk));

    CandidatePayoffs table;
    table.nk = nk;
    table.nz = nz;
    table.feasible.resize(points);
    table.first.resize(points);
    table.first_block.resize(points);
    table.condition.resize(points);
    // Left uninitialised on purpose: see the member's comment.
    table.payoff.reset(new double[static_cast<std::size_t>(nk) * slice]);
    table.block_max.reset(new double[static_cast<std::size_t>(nk) * block_slice]);

#ifdef SOLVER_OPENMP
#pragma omp parallel for schedule(dynamic)
#endif
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = grid[i - 1];
        std::size_t next = static_cast<std::size_t>(i - 1) * slice;
        std::size_t next_block = static_cast<std::size_t>(i - 1) * block_slice;
        for (std::int32_t j = 1; j <= nz; ++j) {
            const std::int32_t p = table.point(i, j);
            const LaborCondition q = labor_condition(k, z[j - 1]);
            table.condition[p] = q;
            table.first[p] = next;
            table.first_block[p] = next_block;
            // Candidates in groups whose labor is solved side by side; the
            // group that holds the first infeasible candidate ends the point.
            std::int32_t feasible = nk;
            const LaborCondition* conditions[labor_lanes];
            for (const LaborCondition*& c : conditions) c = &table.condition[p];
            for (std::int32_t l = 1; l <= nk && feasible == nk; l += labor_lanes) {
                const std::int32_t n = std::min(labor_lanes, nk - l + 1);
                double labor[labor_lanes];
                solve_labor_many(grid + (l - 1), conditions, n, labor);
                double c[labor_lanes];
                for (std::int32_t r = 0; r < n; ++r)
                    c[r] = consumption_from_scale(q.output_scale, q.undepreciated, labor[r], grid[l - 1 + r]);
                std::int32_t r = 0;
                for (; r < n && c[r] > 0.0; ++r)
                    table.payoff[next + static_cast<std::size_t>(l - 1 + r)] = period_payoff_labor(c[r], labor[r]);
                if (r < n) feasible = l - 1 + r;
            }
            table.feasible[p] = feasible;
            for (std::int32_t b = 0; b * candidate_block < feasible; ++b) {
                double largest = table.payoff[next + static_cast<std::size_t>(b * candidate_block)];
                const std::int32_t end = std::min(feasible, (b + 1) * candidate_block);
                for (std::int32_t c = b * candidate_block + 1; c < end; ++c)
                    if (table.payoff[next + static_cast<std::size_t>(c)] > largest)
                        largest = table.payoff[next + static_cast<std::size_t>(c)];
                table.block_max[next_block + static_cast<std::size_t>(b)] = largest;
            }
            next += static_cast<std::size_t>(feasible);
            next_block += static_cast<std::size_t>(block_count(feasible));
        }
    }
    return table;
}

}  // namespace growth
