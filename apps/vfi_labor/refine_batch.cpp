#include "apps/vfi_labor/refine_batch.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/refinement_bracket.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

namespace {

constexpr std::int32_t lanes = labor_lanes;

// Trials a piece of make_trial_memory empties: a few hundred kilobytes.
constexpr std::size_t empty_trials_per_piece = std::size_t{1} << 14;

struct Lane {
    std::int32_t request = -1;  // -1: idle
    std::int32_t point = 0;
    std::int32_t lo = 1;  // bracket rows lo..lo+n-1 (1-based)
    std::int32_t n = 2;
    std::int32_t step = 0;
    const double* transition_row = nullptr;
    double a = 0.0, b = 0.0, p = 0.0, v_p = 0.0, x = 0.0, labor_x = 0.0;
};

// condition ? if_true : if_false, by bit masks, so that no branch is taken.
double pick(bool condition, double if_true, double if_false) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(condition);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(if_true) & mask) |
                                 (std::bit_cast<std::uint64_t>(if_false) & ~mask));
}

void start_lane(Lane& lane, std::int32_t r, const RefineRequest& q, const double* grid, std::int32_t nk,
                const SweepExpectations& e, const TrialMemory& memory) {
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
    // The point's remembered trials are read step by step from now on.
    const char* remembered =
        reinterpret_cast<const char*>(memory.trials.get() + static_cast<std::size_t>(q.point) * remembered_trials);
    for (std::size_t byte = 0; byte < remembered_trials * sizeof(RememberedTrial); byte += 64)
        __builtin_prefetch(remembered + byte);
}

// The expectation of every active lane at its trial point, each summed over s
// in increasing order as the interpolation routine's result would be. The lanes'
// sums are independent, so they proceed side by side.
void lane_expectations(const Lane* lane, const double* grid, const SweepExpectations& e, double* sum) {
    const std::int32_t nz = e.nz;
    const std::size_t row_length = 2 * static_cast<std::size_t>(nz);
    const double* row[lanes];
    const double* prob[lanes];
    double offset[lanes];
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
}

// Labor and payoff of every active lane's trial point: from the point's
// previous refinement where the trial capital is the same double there,
// otherwise solved, all missing ones side by side.
void lane_payoffs(const Model& model, Lane* lane, const CandidatePayoffs& candidates, TrialMemory& memory,
                  double* payoff) {
    double miss_x[lanes];
    const LaborCondition* miss_condition[lanes];
    std::int32_t miss_lane[lanes];
    std::int32_t misses = 0;
    for (std::int32_t q = 0; q < lanes; ++q) {
        Lane& l = lane[q];
        if (l.request < 0) continue;
        // Hit or miss is as unpredictable as the search itself: both are
        // recorded without a branch; a miss's entries are filled below.
        const RememberedTrial& m = memory.trials[static_cast<std::size_t>(l.point) * remembered_trials +
                                                 std::min(l.step, remembered_trials - 1)];
        const bool hit =
            l.step < remembered_trials && std::bit_cast<std::uint64_t>(m.x) == std::bit_cast<std::uint64_t>(l.x);
        l.labor_x = m.labor;
        payoff[q] = m.payoff;
        miss_x[misses] = l.x;
        miss_condition[misses] = &candidates.condition[l.point];
        miss_lane[misses] = q;
        misses += hit ? 0 : 1;
    }
    if (misses == 0) return;

    double miss_labor[lanes];
    solve_labor_many(model, miss_x, miss_condition, misses, miss_labor);
    double c[lanes];
    for (std::int32_t r = 0; r < misses; ++r) {
        const LaborCondition& q = *miss_condition[r];
        c[r] = consumption_from_scale(model, q.output_scale, q.undepreciated, miss_labor[r], miss_x[r]);
        if (c[r] < 0.0) c[r] = consumption_floor;  // the labor stays as solved
    }
    for (std::int32_t r = 0; r < misses; ++r) {
        Lane& l = lane[miss_lane[r]];
        l.labor_x = miss_labor[r];
        payoff[miss_lane[r]] = period_payoff_labor(model, c[r], miss_labor[r]);
        if (l.step < remembered_trials)
            memory.trials[static_cast<std::size_t>(l.point) * remembered_trials + l.step] =
                RememberedTrial{l.x, l.labor_x, payoff[miss_lane[r]]};
    }
}

// One step of the bracket search with the trial point's value v (the step of
// narrow_bracket); returns whether the search has ended. Without branches: near the
// optimum the outcome is a coin toss that a branch would mispredict half the
// time. A value that is not comparable counts as no improvement.
bool advance_lane(Lane& l, double v) {
    const bool improved = v > l.v_p;
    const bool below = l.x < l.p;
    const double a_kept = pick(below, l.x, l.a);  // no improvement
    const double b_kept = pick(below, l.b, l.x);
    const double a_moved = pick(below, l.a, l.p);  // improvement
    const double b_moved = pick(below, l.p, l.b);
    l.a = pick(improved, a_moved, a_kept);
    l.b = pick(improved, b_moved, b_kept);
    l.p = pick(improved, l.x, l.p);
    l.v_p = pick(improved, v, l.v_p);
    l.x = l.a + section_weight_high * (l.b - l.a);
    ++l.step;
    return !bracket_search_continues(l.a, l.b, l.x, bracket_tolerance);
}

}  // namespace

TrialMemory make_trial_memory(std::int32_t points) {
    const std::size_t size = static_cast<std::size_t>(points) * remembered_trials;
    TrialMemory memory{std::make_unique_for_overwrite<RememberedTrial[]>(size)};
    RememberedTrial* trials = memory.trials.get();
    for_each_piece(piece_count(size, empty_trials_per_piece), [&](std::size_t p) {
        const PieceRange r = piece_range(size, empty_trials_per_piece, p);
        std::fill(trials + r.begin, trials + r.end,
                  RememberedTrial{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
    });
    return memory;
}

void refine_batch(const Model& model, const RefineRequest* requests, std::int32_t count, RefinedChoiceLabor* out,
                  const CandidatePayoffs& candidates, const SweepExpectations& e, TrialMemory& memory) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    Lane lane[lanes];
    std::int32_t next = 0;
    std::int32_t active = 0;
    for (Lane& l : lane)
        if (next < count) {
            start_lane(l, next, requests[next], grid, nk, e, memory);
            ++next;
            ++active;
        }

    while (active > 0) {
        double sum[lanes];
        lane_expectations(lane, grid, e, sum);
        double payoff[lanes];
        lane_payoffs(model, lane, candidates, memory, payoff);
        for (std::int32_t q = 0; q < lanes; ++q) {
            Lane& l = lane[q];
            if (l.request < 0) continue;
            if (!advance_lane(l, payoff[q] + model.calibration.beta * sum[q])) continue;
            out[l.request] = RefinedChoiceLabor{l.x, l.labor_x, l.v_p};
            l.request = -1;
            --active;
            if (next < count) {
                start_lane(l, next, requests[next], grid, nk, e, memory);
                ++next;
                ++active;
            }
        }
    }
}

}  // namespace growth::vfi_labor
