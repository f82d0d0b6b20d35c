// The end of a solver loop that cannot converge. A loop stops at the cap on
// its iterations, as soon as it has entered an exact cycle (its tables the
// same, bit for bit, as after an earlier iteration: small grids do this, from
// where it would repeat forever), or once it has stalled: its distance has not
// made a real new low for a long stretch (small grids do this too, their tables
// drifting in the last bits, never repeating). Any of these throws NotConverged
// naming the loop, its iterations, its last distance and the tolerance.
//
// Stalled: no distance below the best so far by the relative stall_margin for
// at least stall_floor iterations and at least as many as it took to reach that
// best. The margin is far above rounding drift (a stalled loop's distance moves
// by ~1e-11 of itself) and far below real progress. The floor is far above
// the stretches converging loops go without a new low: the endogenous-grid
// loops' distance dips early, rises for up to ~2050 iterations on grids of ten
// points (~800 at 140, ~420 at the default grid), then falls to the tolerance;
// value iteration and the stage loop make a new low within a few sweeps or passes.
// A loop whose every iteration is a whole inner solve (the stage loop) or a
// whole grid search (egm_labor's Bellman steps) takes the smaller floor of
// passes, so that a stalled one ends in seconds. (The stage loop hands over to
// Bellman steps as soon as a pass does no better than one Bellman step would,
// egm_labor/stage_loop_decision.hpp, long before its floor.)
//
// A cycle is found by Brent's method: the tables are kept after iterations 1,
// 2, 4, 8, ... and each later iteration is compared with the kept ones, first
// by its distance (a cycle repeats its distances too), then entry by entry.
// Memory: one copy of the tables; time: one comparison of a double per
// iteration, a full comparison only when the distances are equal.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/run_summary.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"

namespace growth {

class LoopGuard {
public:
    static constexpr double stall_margin = 1e-6;
    static constexpr std::int64_t stall_floor_iterations = 10000;
    static constexpr std::int64_t stall_floor_passes = 200;

    // cap 0: no cap.
    // record: where a converged loop's figures go (the run summary), or null.
    // stall_floor: the shortest stretch without a new low that ends the loop.
    LoopGuard(std::string loop, std::int64_t cap, double tolerance, std::vector<LoopFigures>* record = nullptr,
              std::int64_t stall_floor = stall_floor_iterations);
    // The cap and the record of a run's settings.
    LoopGuard(std::string loop, const SolverSettings& settings, double tolerance,
              std::int64_t stall_floor = stall_floor_iterations)
        : LoopGuard(std::move(loop), settings.max_iterations, tolerance, settings.loop_record, stall_floor) {}

    // The loop converged at `iteration` with `distance`.
    void converged(std::int64_t iteration, double distance) const;

    // After iteration `iteration` (counted from 1) that did not converge, with
    // its distance and the tables that decide the next iteration.
    void after_iteration(std::int64_t iteration, double distance, std::initializer_list<const Table*> state);

private:
    [[noreturn]] void stop(std::int64_t iteration, double distance, const std::string& reason) const;
    void check_stall(std::int64_t iteration, double distance);

    std::string loop_;
    std::int64_t cap_;
    double tolerance_;
    std::vector<LoopFigures>* record_;
    std::int64_t stall_floor_;
    std::int64_t best_at_ = 0;
    double best_distance_ = 0.0;
    std::int64_t kept_at_ = 0;
    double kept_distance_ = 0.0;
    std::vector<std::vector<double>> kept_;
};

}  // namespace growth
