// What the grid walk of one capital point shows the walks of the later points
// of its block, in the same sweep and shock state: the candidates certified to
// improve there (gain_certificate.hpp). A later point whose walk starts among
// them, with at least the resources, takes them all, as its literal walk
// would, and goes on from the last of them with the value it has there: the
// same comparisons' outcomes, so the same bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace growth::vfi_nolabor {

struct WalkChain {
    // Candidates low+1 .. high improve at every later point of the block with
    // at least `resources`; nothing is known when high <= low.
    std::int32_t low = 0;
    std::int32_t high = 0;
    double resources = -HUGE_VAL;
};

}  // namespace growth::vfi_nolabor
