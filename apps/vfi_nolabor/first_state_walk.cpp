#include "apps/vfi_nolabor/first_state_walk.hpp"

#include <algorithm>

namespace growth::vfi_nolabor {

namespace {

// What all points may keep: up to about 2000 points, every candidate walked.
constexpr std::size_t budget_bytes = std::size_t{32} << 20;

}  // namespace

FirstStateWalk make_first_state_walk(std::int32_t nk, bool keeps) {
    FirstStateWalk walk;
    walk.payoffs.resize(static_cast<std::size_t>(nk));
    if (keeps && nk > 0)
        walk.cap = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(nk), budget_bytes / sizeof(double) / static_cast<std::size_t>(nk)));
    return walk;
}

}  // namespace growth::vfi_nolabor
