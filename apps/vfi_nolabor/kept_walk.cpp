#include "apps/vfi_nolabor/kept_walk.hpp"

#include "common/avx2_clones.hpp"

#include <algorithm>
#include <cstring>

namespace growth::vfi_nolabor {

namespace {

// Four doubles, operated on element by element; only inside the walk.
typedef double Kept4 __attribute__((vector_size(32)));
typedef std::int64_t KeptMask4 __attribute__((vector_size(32)));

constexpr std::int32_t prefetch_ahead = 64;  // payoffs: eight cache lines

}  // namespace

#pragma GCC diagnostic ignored "-Wpsabi"

SOLVER_AVX2_CLONES std::int32_t walk_kept_by_fours(const double* kept, std::int32_t first, std::int32_t last,
                                                   double& best, double& policy, std::int32_t& carry,
                                                   double& carry_payoff, const double* grid, const double* expectation,
                                                   double resources, std::int32_t l) {
    const Kept4 zero = Kept4{};
    double previous = best;
    std::int32_t taken = 0;
    if (l < first) return l;
    for (; l + 3 <= last; l += 4) {
        // The first state's kept payoffs, some 4 kB a point, are read once a
        // sweep and come from memory: the load of each group waited for its
        // line. Asked for eight lines ahead (never past the last kept one),
        // they arrive in time.
        __builtin_prefetch(kept + std::min(l - first + prefetch_ahead, last - first));
        Kept4 g, e, p;
        std::memcpy(&g, grid + (l - 1), sizeof g);
        std::memcpy(&e, expectation + (l - 1), sizeof e);
        std::memcpy(&p, kept + (l - first), sizeof p);
        const Kept4 c = resources - g;
        const Kept4 val = p + e;
        const Kept4 before = {previous, val[0], val[1], val[2]};
        const KeptMask4 up = (val > before) & (c > zero);
        if (!(up[0] & up[1] & up[2] & up[3])) break;
        previous = val[3];
        taken = l + 3;
    }
    if (taken > 0) {
        best = previous;
        policy = grid[taken - 1];
        carry = taken;
        carry_payoff = kept[taken - first];
    }
    return l;
}

}  // namespace growth::vfi_nolabor
