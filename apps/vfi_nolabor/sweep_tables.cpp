#include "apps/vfi_nolabor/sweep_tables.hpp"

#include <algorithm>
#include <cmath>

#include "common/calibration.hpp"
#include "nolabor/expectation_over_shocks.hpp"

namespace growth {

SweepTables make_sweep_tables(std::int32_t nk) {
    SweepTables t;
    t.nk = nk;
    t.nz = calibration.nz;
    const auto cells = static_cast<std::size_t>(nk) * static_cast<std::size_t>(t.nz);
    t.discounted_expectation = make_table(nk, t.nz);
    t.value_rows.assign(cells, 0.0);
    t.slopes.assign(cells, 0.0);
    // Windows of up to 2^7 candidates: the run past the best candidate is
    // about the consumption of one period, a hundred-odd grid steps.
    t.levels = 1;
    while (t.levels < 8 && (std::int32_t{1} << (t.levels - 1)) < nk) ++t.levels;
    t.window_max.assign(static_cast<std::size_t>(t.levels) * cells, 0.0);
    return t;
}

void fill_sweep_tables(SweepTables& t, const Table& value, const double* grid, const Matrix& transition) {
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;

    expectation_over_shocks(value, transition, calibration.beta, t.discounted_expectation);

    for (std::int32_t s = 1; s <= nz; ++s) {
        const double* v = value.column(s).data();
        for (std::int32_t l = 0; l < nk; ++l) t.value_rows[static_cast<std::size_t>(l) * nz + (s - 1)] = v[l];
        for (std::int32_t l = 0; l + 1 < nk; ++l)
            t.slopes[static_cast<std::size_t>(l) * nz + (s - 1)] = (v[l + 1] - v[l]) / (grid[l + 1] - grid[l]);
    }

    // Branch-free so that the scans vectorize; a not-a-number entry clears
    // `finite`, so the maxima may pass over it.
    double largest_value = 0.0, largest_slope = 0.0, largest_step = 0.0;
    bool finite = true;
    for (const double v : value.data) {
        finite &= (v - v == 0.0);
        const double a = std::fabs(v);
        largest_value = a > largest_value ? a : largest_value;
    }
    for (const double v : t.slopes) {
        finite &= (v - v == 0.0);
        const double a = std::fabs(v);
        largest_slope = a > largest_slope ? a : largest_slope;
    }
    for (std::int32_t l = 0; l + 1 < nk; ++l) {
        const double step = std::fabs(grid[l + 1] - grid[l]);
        finite &= (step - step == 0.0);
        largest_step = step > largest_step ? step : largest_step;
    }
    t.zero_terms_vanish = finite && largest_slope * (2.0 * largest_step) + largest_value < 1e300;

    for (std::int32_t j = 1; j <= nz; ++j) {
        double* level0 = t.window_column(0, j);
        const double* e = t.expectation_column(j);
        for (std::int32_t l = 0; l < nk; ++l) level0[l] = (e[l] == e[l]) ? e[l] : -HUGE_VAL;
        for (std::int32_t q = 1; q < t.levels; ++q) {
            const double* below = t.window_column(q - 1, j);
            double* here = t.window_column(q, j);
            const std::int32_t half = std::int32_t{1} << (q - 1);
            const std::int32_t both = std::max(nk - half, 0);
            for (std::int32_t l = 0; l < both; ++l) {
                const double left = below[l], right = below[l + half];
                here[l] = (right > left) ? right : left;
            }
            for (std::int32_t l = both; l < nk; ++l) here[l] = below[l];
        }
    }
}

}  // namespace growth
