#include "apps/vfi_labor/rise_certificate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/calibration.hpp"

namespace growth::vfi_labor {

namespace {

// Relative allowance of the test for everything the computed values may be
// off by (rise_certificate.hpp): those are a few parts in 1e15 of the same
// magnitudes at most.
constexpr double allowance = 1e-10;
// The coarsest Newton tolerance under which a solved candidate's labor is
// trusted to be its root closely enough: its error is about the square of
// the tolerance, and the payoff's the square again, far below `allowance`.
constexpr double coarsest_newton_tolerance = 1e-6;
// The highest root of the labor condition a run may have: far enough below
// the iteration's upper bound that no iterate reaches it.
constexpr double labor_ceiling = 0.9;
// The least consumption of a run's candidates, relative to the terms it is
// formed from: well above their rounding, so every candidate of the run has
// positive consumption.
constexpr double least_consumption = 1e-9;
// The lower bound on the run's first value allows this much, relative, for the
// anchor's bound being above the payoff at its labor (a few parts in 1e9):
// search_floor is far below any value it lets pass.
constexpr double bound_allowance = 1e-6;

// The longest run whose expectation slopes are read one by one.
constexpr std::int32_t longest_scan = 512;

// The gap of a part [u, v] (u < v) of a run whose payoff falls at most as
// steeply as `steep`: the smallest expectation slope between consecutive
// candidates less |steep|, not a number when any slope is. The smallest slope
// over [1, v], kept per sweep, bounds the part's from below; where that leaves
// no gap and the part is short, its own are read off the expectations (lower
// candidates may fall where a leap's run rises).
double part_gap(const RiseInputs& inputs, const double* grid, std::int32_t u, std::int32_t v, double steep) {
    const double bound = inputs.smallest_slopes[v - 1] + steep;
    if (bound > 0.0 || std::isnan(bound) || u == 1 || v - u > longest_scan) return bound;
    const double* e = inputs.expected;
    double smallest = std::numeric_limits<double>::infinity();
    for (std::int32_t m = u; m < v; ++m) {
        const double s = (e[m] - e[m - 1]) / (grid[m] - grid[m - 1]);
        if ((s < smallest || std::isnan(s)) && !std::isnan(smallest)) smallest = s;
    }
    return smallest + steep;
}

}  // namespace

std::int32_t newton_entry(const Model& model, const LaborCondition& q) {
    const double* grid = model.grid.points.data();
    std::int32_t lo = 1;
    std::int32_t hi = model.nk() + 1;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (first_labor_iterate(model, grid[mid - 1], q) >= labor_stop_low)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

bool rises_through(const Model& model, const LaborCondition& q, std::int32_t entry, std::int32_t from,
                   const TailAnchor& anchor, const TailAnchor& clipped_at_entry, const RiseInputs& inputs) {
    const std::int32_t to = anchor.index;
    if (!(from >= 1 && to > from)) return false;
    if (!std::isfinite(anchor.steep) || !std::isfinite(anchor.bound)) return false;
    const double* grid = model.grid.points.data();
    const double e_from = inputs.expected[from - 1];
    const double e_to = inputs.expected[to - 1];
    if (!std::isfinite(e_from) || !std::isfinite(e_to)) return false;
    const double resources = q.output_scale + q.undepreciated + grid[to - 1];

    // The magnitudes the roundings are relative to (the payoffs of the run
    // lie between its ends').
    double size = std::fabs(anchor.bound) + std::fabs(e_from) + std::fabs(e_to) + inputs.span * std::fabs(anchor.steep);
    double payoff_low = anchor.bound - bound_allowance * (std::fabs(anchor.bound) + 1.0);
    // The clipped candidates, with the step to the first solved one: the
    // slope of labor 0.01's payoff at the last of these steps.
    double clipped_gap = 1.0;
    const std::int32_t last_clipped_step = std::min(entry, to);
    if (from < entry) {
        TailAnchor clipped = clipped_at_entry;
        if (clipped.index != last_clipped_step && !make_clipped_anchor(model, q, last_clipped_step, clipped))
            return false;
        if (!std::isfinite(clipped.steep)) return false;
        if (!(clipped.consumption >= least_consumption * resources)) return false;
        clipped_gap = part_gap(inputs, grid, from, last_clipped_step, clipped.steep);
        size += std::fabs(clipped.bound) + std::fabs(clipped.steep) * (inputs.span + resources);
        payoff_low = std::fmin(payoff_low, clipped.bound - bound_allowance * (std::fabs(clipped.bound) + 1.0));
    }
    // The candidates the Newton iteration solves: their labor is their root,
    // closely, and their consumption positive.
    double solved_gap = 1.0;
    if (to > entry) {
        if (!(model.calibration.newton_tolerance <= coarsest_newton_tolerance)) return false;
        if (!(anchor.labor <= labor_ceiling)) return false;
        if (!(anchor.consumption >= least_consumption * resources)) return false;
        solved_gap = part_gap(inputs, grid, std::max(from, entry), to, anchor.steep);
        size += std::fabs(anchor.steep) * resources;
    }
    // Each gap is a smallest slope less a negative one: with |steep| (above)
    // it bounds the slope's size.
    if (from < entry) size += std::fabs(clipped_gap) * inputs.span;
    if (to > entry) size += std::fabs(solved_gap) * inputs.span;

    // Every exact step gains at least least_spacing times the gap of its part.
    const double least_gain = inputs.least_spacing * std::fmin(clipped_gap, solved_gap);
    if (!(clipped_gap > 0.0 && solved_gap > 0.0 && least_gain > allowance * size)) return false;

    // The first value is at least the least payoff of the run plus e_from.
    return payoff_low + e_from - allowance * size > search_floor;
}

}  // namespace growth::vfi_labor
