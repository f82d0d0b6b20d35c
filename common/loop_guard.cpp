/*
 * Ends a solver loop that no longer makes progress by throwing out of it. The loop reports each
 * unconverged iteration to after_iteration, which looks for a repeat, then the cap, then a stall,
 * and passes the first that holds to stop for the exception. The kept tables and the best distance
 * carry over between calls, so one guard serves one run of one loop.
 */
#include "common/loop_guard.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/solver_error.hpp"

namespace growth {

LoopGuard::LoopGuard(std::string loop, std::int64_t cap, double tolerance, std::vector<LoopFigures>* record,
                     std::int64_t stall_floor)
    : loop_(std::move(loop)), cap_(cap), tolerance_(tolerance), record_(record), stall_floor_(stall_floor) {}

void LoopGuard::converged(std::int64_t iteration, double distance) const {
    if (record_) record_->push_back(LoopFigures{loop_, iteration, true, distance, tolerance_});
}

namespace {

// Unlike ==, this tells 0.0 from -0.0 and matches a NaN with the same bits, so a loop stuck on NaN
// also counts as repeating.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_tables(const std::vector<std::vector<double>>& kept, std::initializer_list<const Table*> state) {
    std::size_t q = 0;
    for (const Table* t : state) {
        const std::vector<double>& k = kept[q++];
        if (k.size() != t->data.size() || std::memcmp(k.data(), t->data.data(), k.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

}  // namespace

void LoopGuard::after_iteration(std::int64_t iteration, double distance, std::initializer_list<const Table*> state) {
    // Compared before the copy below is replaced, or an iteration would match itself; kept_at_ is
    // 0 until a first copy exists.
    if (kept_at_ > 0 && same_bits(distance, kept_distance_) && same_tables(kept_, state))
        stop(iteration, distance,
             "its tables repeat those after iteration " + std::to_string(kept_at_) + " bit for bit");
    if (cap_ > 0 && iteration >= cap_) stop(iteration, distance, "max_iterations reached");
    check_stall(iteration, distance);
    // Brent: keep the tables after iterations 1, 2, 4, 8, ...
    if ((iteration & (iteration - 1)) == 0) {
        // Reached when iteration is a power of two: 8 & 7 is 0, while 6 & 5 is 4.
        kept_.clear();
        for (const Table* t : state) kept_.push_back(t->data);
        kept_at_ = iteration;
        kept_distance_ = distance;
    }
}

void LoopGuard::check_stall(std::int64_t iteration, double distance) {
    // A distance that is not a number never makes a new low.
    if (best_at_ == 0 || distance < best_distance_ * (1.0 - stall_margin)) {
        best_at_ = iteration;
        best_distance_ = distance;
        return;
    }
    // With a floor of 10000, a best at iteration 300 allows a stop at 10300, one at 25000 only at
    // 50000.
    if (iteration - best_at_ < std::max(stall_floor_, best_at_)) return;
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.17g (its best, less a relative %g) since iteration ", best_distance_,
                  stall_margin);
    stop(iteration, distance,
         std::string("stalled: its distance has not fallen below ") + figures + std::to_string(best_at_));
}

void LoopGuard::stop(std::int64_t iteration, double distance, const std::string& reason) const {
    char figures[160];
    std::snprintf(figures, sizeof figures, "last distance %.17g, tolerance %.17g", distance, tolerance_);
    throw NotConverged(loop_ + " stopped without converging after " + std::to_string(iteration) + " iterations (" +
                           reason + "): " + figures,
                       loop_, iteration, distance, tolerance_);
}

}  // namespace growth
