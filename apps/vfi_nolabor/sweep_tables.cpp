#include "apps/vfi_nolabor/sweep_tables.hpp"

#include <cmath>

#include "common/calibration.hpp"

namespace growth {

SweepTables make_sweep_tables(std::int32_t nk) {
    SweepTables t;
    t.nk = nk;
    t.nz = calibration.nz;
    const auto cells = static_cast<std::size_t>(nk) * static_cast<std::size_t>(t.nz);
    t.discounted_expectation = make_table(nk, t.nz);
    t.value_rows.assign(cells, 0.0);
    t.slopes.assign(cells, 0.0);
    t.levels = 1;
    while ((std::int32_t{1} << (t.levels - 1)) < nk) ++t.levels;
    t.window_max.assign(static_cast<std::size_t>(t.levels) * cells, 0.0);
    return t;
}

void fill_sweep_tables(SweepTables& t, const Table& value, const double* grid, const Matrix& transition) {
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;
    const double beta = calibration.beta;

    // Each expectation is its own sum, in the order m = 1..nz; running the
    // candidates in the inner loop keeps every sum's order and vectorizes.
    for (std::int32_t j = 1; j <= nz; ++j) {
        double* e = t.discounted_expectation.column(j).data();
        for (std::int32_t l = 0; l < nk; ++l) e[l] = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) {
            const double p = transition(j, m);
            const double* v = value.column(m).data();
            for (std::int32_t l = 0; l < nk; ++l) e[l] = e[l] + p * v[l];
        }
        for (std::int32_t l = 0; l < nk; ++l) e[l] = beta * e[l];
    }

    for (std::int32_t s = 1; s <= nz; ++s) {
        const double* v = value.column(s).data();
        for (std::int32_t l = 0; l < nk; ++l) t.value_rows[static_cast<std::size_t>(l) * nz + (s - 1)] = v[l];
        for (std::int32_t l = 0; l + 1 < nk; ++l)
            t.slopes[static_cast<std::size_t>(l) * nz + (s - 1)] = (v[l + 1] - v[l]) / (grid[l + 1] - grid[l]);
    }

    for (std::int32_t j = 1; j <= nz; ++j) {
        double* level0 = t.window_column(0, j);
        const double* e = t.expectation_column(j);
        for (std::int32_t l = 0; l < nk; ++l) level0[l] = (e[l] == e[l]) ? e[l] : -HUGE_VAL;
        for (std::int32_t q = 1; q < t.levels; ++q) {
            const double* below = t.window_column(q - 1, j);
            double* here = t.window_column(q, j);
            const std::int32_t half = std::int32_t{1} << (q - 1);
            for (std::int32_t l = 0; l < nk; ++l) {
                const double left = below[l];
                const double right = (l + half < nk) ? below[l + half] : left;
                here[l] = (right > left) ? right : left;
            }
        }
    }
}

}  // namespace growth
