// The end of a solver loop that cannot converge. A loop stops at the cap on
// its iterations, or as soon as it has entered an exact cycle: its tables the
// same, bit for bit, as after an earlier iteration (small grids do this), from
// where it would repeat forever. Either way it throws NotConverged naming the
// loop, its iterations, its last distance and the tolerance.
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
#include <vector>

#include "common/table.hpp"

namespace growth {

class LoopGuard {
public:
    // cap 0: no cap.
    LoopGuard(std::string loop, std::int64_t cap, double tolerance);

    // After iteration `iteration` (counted from 1) that did not converge, with
    // its distance and the tables that decide the next iteration.
    void after_iteration(std::int64_t iteration, double distance, std::initializer_list<const Table*> state);

private:
    [[noreturn]] void stop(std::int64_t iteration, double distance, const std::string& reason) const;

    std::string loop_;
    std::int64_t cap_;
    double tolerance_;
    std::int64_t kept_at_ = 0;
    double kept_distance_ = 0.0;
    std::vector<std::vector<double>> kept_;
};

}  // namespace growth
