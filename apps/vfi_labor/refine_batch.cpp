#include "apps/vfi_labor/refine_batch.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/calibration.hpp"
#include "labor/period_payoff.hpp"

namespace growth {

namespace {

constexpr std::int32_t lanes = labor_lanes;

struct Lane {
    std::int32_t request = -1;  // -1: idle
    std::int32_t point = 0;
    std::int32_t lo = 1;  // bracket rows lo..lo+n-1 (1-based)
    std::int32_t n = 2;
    std::int32_t step = 0;
    const double* transition_row = nullptr;
    double a = 0.0, b = 0.0, p = 0.0, v_p = 0.0, x = 0.0, labor_x = 0.0;
};

void start_lane(Lane& lane, std::int32_t r, const RefineRequest& q, const double* grid, std::int32_t nk,
                const SweepExpectations& e) {
    lane.request = r;
    lane.point = q.point;
    const std::int32_t m = std::max(q.l - 1, 1);
    lane.p = grid[m - 1];
    lane.v_p = q.start_value;
    lane.lo = std::max(q.l - 2, 1);
    const std::int32_t hi = std::min(q.l, nk);
    lane.n = hi - lane.lo + 1;
    lane.a = grid[lane.lo - 1];
    lane.b = grid[hi - 1];
    lane.x = lane.a + section_weight_high * (lane.b - lane.a);
    lane.step = 0;
    lane.transition_row = e.transition_rows.data() + static_cast<std::size_t>(q.j - 1) * e.nz;
}

}  // namespace

TrialMemory make_trial_memory(std::int32_t points) {
    const std::size_t size = static_cast<std::size_t>(points) * remembered_trials;
    return TrialMemory{std::vector<double>(size, std::numeric_limits<double>::quiet_NaN()),
                       std::vector<double>(size), std::vector<double>(size)};
}

void refine_batch(const RefineRequest* requests, std::int32_t count, RefinedChoiceLabor* out, const double* grid,
                  std::int32_t nk, const CandidatePayoffs& candidates, const SweepExpectations& e,
                  TrialMemory& memory) {
    const std::int32_t nz = e.nz;
    const std::size_t row_length = 2 * static_cast<std::size_t>(nz);
    Lane lane[lanes];
    std::int32_t next = 0;
    std::int32_t active = 0;
    for (Lane& l : lane)
        if (next < count) {
            start_lane(l, next, requests[next], grid, nk, e);
            ++next;
            ++active;
        }

    while (active > 0) {
        // The expectation of every active lane at its trial point, each summed
        // over s in increasing order as the interpolation routine's result would be.
        const double* row[lanes];
        const double* prob[lanes];
        double offset[lanes];
        double sum[lanes];
        for (std::int32_t q = 0; q < lanes; ++q) {
            const Lane& l = lane[q];
            if (l.request < 0) {
                row[q] = e.rows.data();
                prob[q] = e.transition_rows.data();
                offset[q] = 0.0;
            } else {
                // Only a query strictly above the middle node uses the upper segment.
                const std::int32_t lower = (l.n == 3 && l.x > grid[l.lo]) ? l.lo + 1 : l.lo;
                row[q] = e.rows.data() + static_cast<std::size_t>(lower - 1) * row_length;
                prob[q] = l.transition_row;
                offset[q] = l.x - grid[lower - 1];
            }
            sum[q] = 0.0;
        }
        for (std::int32_t s = 0; s < nz; ++s)
            for (std::int32_t q = 0; q < lanes; ++q)
                sum[q] = sum[q] + prob[q][s] * (row[q][nz + s] * offset[q] + row[q][s]);

        // Labor and payoff of the trial points: from the point's previous
        // refinement where the trial capital is the same double, otherwise
        // solved, all missing ones side by side.
        double payoff[lanes];
        double miss_x[lanes];
        const LaborCondition* miss_condition[lanes];
        double miss_labor[lanes];
        std::int32_t miss_lane[lanes];
        std::int32_t misses = 0;
        for (std::int32_t q = 0; q < lanes; ++q) {
            Lane& l = lane[q];
            if (l.request < 0) continue;
            if (l.step < remembered_trials) {
                const std::size_t slot = static_cast<std::size_t>(l.point) * remembered_trials + l.step;
                if (std::bit_cast<std::uint64_t>(memory.x[slot]) == std::bit_cast<std::uint64_t>(l.x)) {
                    l.labor_x = memory.labor[slot];
                    payoff[q] = memory.payoff[slot];
                    continue;
                }
            }
            miss_x[misses] = l.x;
            miss_condition[misses] = &candidates.condition[l.point];
            miss_lane[misses] = q;
            ++misses;
        }
        if (misses > 0) {
            solve_labor_many(miss_x, miss_condition, misses, miss_labor);
            double c[lanes];
            for (std::int32_t r = 0; r < misses; ++r) {
                const LaborCondition& cond = *miss_condition[r];
                c[r] = consumption_from_scale(cond.output_scale, cond.undepreciated, miss_labor[r], miss_x[r]);
                if (c[r] < 0.0) c[r] = consumption_floor;  // the labor stays as solved
            }
            for (std::int32_t r = 0; r < misses; ++r) {
                Lane& l = lane[miss_lane[r]];
                l.labor_x = miss_labor[r];
                payoff[miss_lane[r]] = period_payoff_labor(c[r], miss_labor[r]);
                if (l.step < remembered_trials) {
                    const std::size_t slot = static_cast<std::size_t>(l.point) * remembered_trials + l.step;
                    memory.x[slot] = l.x;
                    memory.labor[slot] = l.labor_x;
                    memory.payoff[slot] = payoff[miss_lane[r]];
                }
            }
        }

        for (std::int32_t q = 0; q < lanes; ++q) {
            Lane& l = lane[q];
            if (l.request < 0) continue;
            const double v = payoff[q] + calibration.beta * sum[q];
            if (v > l.v_p) {
                if (l.x < l.p)
                    l.b = l.p;
                else
                    l.a = l.p;
                l.p = l.x;
                l.v_p = v;
            } else {
                if (l.x < l.p)
                    l.a = l.x;
                else
                    l.b = l.x;
            }
            l.x = l.a + section_weight_high * (l.b - l.a);
            ++l.step;
            if (std::fabs(l.b - l.a) < bracket_tolerance) {
                out[l.request] = RefinedChoiceLabor{l.x, l.labor_x, l.v_p};
                l.request = -1;
                --active;
                if (next < count) {
                    start_lane(l, next, requests[next], grid, nk, e);
                    ++next;
                    ++active;
                }
            }
        }
    }
}

}  // namespace growth
