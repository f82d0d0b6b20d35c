#include "common/loop_guard.hpp"

#include <cstdio>
#include <cstring>

#include "common/solver_error.hpp"

namespace growth {

LoopGuard::LoopGuard(std::string loop, std::int64_t cap, double tolerance)
    : loop_(std::move(loop)), cap_(cap), tolerance_(tolerance) {}

namespace {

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
    if (kept_at_ > 0 && same_bits(distance, kept_distance_) && same_tables(kept_, state))
        stop(iteration, distance,
             "its tables repeat those after iteration " + std::to_string(kept_at_) + " bit for bit");
    if (cap_ > 0 && iteration >= cap_) stop(iteration, distance, "max_iterations reached");
    // Brent: keep the tables after iterations 1, 2, 4, 8, ...
    if ((iteration & (iteration - 1)) == 0) {
        kept_.clear();
        for (const Table* t : state) kept_.push_back(t->data);
        kept_at_ = iteration;
        kept_distance_ = distance;
    }
}

void LoopGuard::stop(std::int64_t iteration, double distance, const std::string& reason) const {
    char figures[160];
    std::snprintf(figures, sizeof figures, "last distance %.17g, tolerance %.17g", distance, tolerance_);
    throw NotConverged(loop_ + " stopped without converging after " + std::to_string(iteration) + " iterations (" +
                           reason + "): " + figures,
                       loop_, iteration, distance, tolerance_);
}

}  // namespace growth
