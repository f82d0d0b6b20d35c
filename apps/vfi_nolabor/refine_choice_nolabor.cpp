#include "apps/vfi_nolabor/refine_choice_nolabor.hpp"

#include <algorithm>
#include <vector>

#include "apps/vfi_nolabor/scaled_payoff.hpp"
#include "common/bracket_interpolation.hpp"
#include "common/calibration.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth {

RefinedChoice refine_choice_nolabor(std::int32_t l, std::int32_t j, double k, double z, const double* grid,
                                    std::int32_t nk, const Matrix& transition, const Table& value) {
    const std::int32_t nz = calibration.nz;
    const double beta = calibration.beta;
    const double resources = resources_nolabor(k, z);

    // The best grid point so far; its consumption is positive, so no floor.
    const std::int32_t m = std::max(l - 1, 1);
    double p = grid[m - 1];
    double sum = 0.0;
    for (std::int32_t s = 1; s <= nz; ++s) sum = sum + transition(j, s) * value(m, s);
    double v_p = scaled_payoff(resources - p) + beta * sum;

    const std::int32_t lo = std::max(l - 2, 1);
    const std::int32_t hi = std::min(l, nk);
    const std::int32_t n = hi - lo + 1;
    double a = grid[lo - 1];
    double b = grid[hi - 1];
    double x = a + section_weight_high * (b - a);

    std::vector<double> continuation(static_cast<std::size_t>(nz));
    while (true) {
        interpolate_value_columns(grid + (lo - 1), value, lo, n, x, continuation.data());
        double c = resources - x;
        if (c < 0.0) c = consumption_floor;
        sum = 0.0;
        for (std::int32_t s = 1; s <= nz; ++s) sum = sum + transition(j, s) * continuation[s - 1];
        const double v = scaled_payoff(c) + beta * sum;
        // Equal values never replace the best; an equal trial point is not below
        // p and so closes the bracket from above.
        if (v > v_p) {
            if (x < p)
                b = p;
            else
                a = p;
            p = x;
            v_p = v;
        } else {
            if (x < p)
                a = x;
            else
                b = x;
        }
        x = a + section_weight_high * (b - a);
        if (!bracket_search_continues(a, b, x, bracket_tolerance)) break;
    }
    return {x, v_p};
}

}  // namespace growth
