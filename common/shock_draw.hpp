// The next shock state of a simulated path, drawn from the cumulative rows of
// the chain.
#pragma once

#include <cstdint>

#include "common/table.hpp"

namespace growth {

// The smallest m with transition_cdf(j, m) > u. A row that never exceeds the
// draw (its sum a little below 1, as a chain file's may be) stays in its last
// state rather than reading past the row.
inline std::int32_t next_shock_state(const Matrix& transition_cdf, std::int32_t j, double u) {
    const std::int32_t n = transition_cdf.nz;
    for (std::int32_t m = 1; m <= n; ++m)
        if (transition_cdf(j, m) > u) return m;
    return n;
}

}  // namespace growth
