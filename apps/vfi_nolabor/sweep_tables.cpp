/*
 * Turns the previous value table into the lookup arrays of one sweep. make_sweep_tables allocates
 * them once; each sweep then fills rows first, because the window maxima and the rest slopes of a
 * state read its whole expectation column. The row pieces also report magnitudes, which
 * set_zero_terms_vanish merges into one flag. Rows are passed as 0-based half-open ranges, while
 * states and the candidate of window_max_scan are 1-based. fill_sweep_tables runs the whole
 * sequence on one thread.
 */
#include "apps/vfi_nolabor/sweep_tables.hpp"

#include <algorithm>
#include <cmath>

#include "apps/vfi_nolabor/rest_slope_bound.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "common/model.hpp"
#include "nolabor/expectation_over_shocks.hpp"

namespace growth::vfi_nolabor {

// Keeps a pointer to the model, not a copy, so the model must outlive the tables. The bounds start
// infinite, which lets no search end early on a column that has not been filled.
SweepTables make_sweep_tables(const Model& model) {
    SweepTables t;
    t.model = &model;
    const std::int32_t nk = model.nk();
    t.nk = nk;
    t.nz = model.calibration.nz;
    const auto cells = static_cast<std::size_t>(nk) * static_cast<std::size_t>(t.nz);
    t.discounted_expectation = make_table(nk, t.nz);
    t.value_rows.assign(cells, 0.0);
    t.slopes.assign(cells, 0.0);
    // Windows of up to 2^7 candidates: the run past the best candidate is
    // about the consumption of one period, a hundred-odd grid steps.
    t.levels = 1;
    while (t.levels < 8 && (std::int32_t{1} << (t.levels - 1)) < nk) ++t.levels;
    // The loop above stops at the first window that covers the grid, or at 8 levels: 5 points give
    // 4 levels (windows of 1, 2, 4 and 8), 100 points give all 8.
    t.search_levels = t.levels;
    t.window_max.assign(static_cast<std::size_t>(t.levels) * cells, 0.0);
    t.largest_expectation.assign(static_cast<std::size_t>(t.nz), HUGE_VAL);
    t.rest_slopes.assign(cells, HUGE_VAL);
    t.payoff_series = make_payoff_series(payoff_constants(model), model.calibration.tau);
    return t;
}

SweepRowsScan fill_sweep_rows(SweepTables& t, const Table& value, const ShockTerms& terms, std::int32_t first,
                              std::int32_t last) {
    const double* grid = t.model->grid.points.data();
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;

    expectation_over_shocks_rows(value, terms, t.model->calibration.beta, t.discounted_expectation, first, last);

    // The last candidate has no segment to its right. The slope of row last - 1 reads value row
    // last, which belongs to the next piece, so the value table must be complete before any piece
    // starts; the pieces write disjoint rows.
    const std::int32_t slope_last = std::min(last, nk - 1);
    for (std::int32_t s = 1; s <= nz; ++s) {
        const double* v = value.column(s).data();
        for (std::int32_t l = first; l < last; ++l) t.value_rows[static_cast<std::size_t>(l) * nz + (s - 1)] = v[l];
        for (std::int32_t l = first; l < slope_last; ++l)
            t.slopes[static_cast<std::size_t>(l) * nz + (s - 1)] = (v[l + 1] - v[l]) / (grid[l + 1] - grid[l]);
    }

    // Branch-free so that the scans vectorize; a not-a-number entry clears
    // `finite`, so the maxima may pass over it (and are then not used).
    double largest_value = 0.0, largest_slope = 0.0, largest_step = 0.0;
    bool finite = true;
    for (std::int32_t s = 1; s <= nz; ++s) {
        const double* v = value.column(s).data();
        for (std::int32_t l = first; l < last; ++l) {
            // x - x is 0 for every finite x and not a number for infinities and not-a-number, so
            // one comparison catches both without a branch.
            finite &= (v[l] - v[l] == 0.0);
            const double a = std::fabs(v[l]);
            largest_value = a > largest_value ? a : largest_value;
        }
    }
    const std::size_t slopes_begin = static_cast<std::size_t>(first) * nz;
    // An empty piece at the end of the grid has slope_last below first; taking the larger gives an
    // empty range and keeps a negative count from becoming a huge unsigned one.
    const std::size_t slopes_end = static_cast<std::size_t>(std::max(slope_last, first)) * nz;
    for (std::size_t e = slopes_begin; e < slopes_end; ++e) {
        const double v = t.slopes[e];
        finite &= (v - v == 0.0);
        const double a = std::fabs(v);
        largest_slope = a > largest_slope ? a : largest_slope;
    }
    for (std::int32_t l = first; l < slope_last; ++l) {
        const double step = std::fabs(grid[l + 1] - grid[l]);
        finite &= (step - step == 0.0);
        largest_step = step > largest_step ? step : largest_step;
    }
    return {finite, largest_value, largest_slope, largest_step};
}

// The pieces must cover all rows of the sweep, since the flag cannot show that one was left out.
void set_zero_terms_vanish(SweepTables& t, const std::vector<SweepRowsScan>& pieces) {
    // The largest of non-negative numbers, whatever the order they come in.
    SweepRowsScan all;
    for (const SweepRowsScan& p : pieces) {
        all.finite &= p.finite;
        all.largest_value = p.largest_value > all.largest_value ? p.largest_value : all.largest_value;
        all.largest_slope = p.largest_slope > all.largest_slope ? p.largest_slope : all.largest_slope;
        all.largest_step = p.largest_step > all.largest_step ? p.largest_step : all.largest_step;
    }
    // Bounds |slope * offset + value| with an offset of at most two grid steps: slope 4, step 0.5
    // and value 10 give 14. If the product overflows, the comparison fails and the zero terms stay
    // in the sums.
    t.zero_terms_vanish = all.finite && all.largest_slope * (2.0 * all.largest_step) + all.largest_value < 1e300;
}

void fill_sweep_windows(SweepTables& t, std::int32_t j) {
    const std::int32_t nk = t.nk;
    double* level0 = t.window_column(0, j);
    const double* e = t.expectation_column(j);
    double largest = 0.0;
    bool finite = true;
    for (std::int32_t l = 0; l < nk; ++l) {
        finite &= (e[l] - e[l] == 0.0);
        const double a = std::fabs(e[l]);
        largest = a > largest ? a : largest;
    }
    t.largest_expectation[static_cast<std::size_t>(j - 1)] = finite ? largest : HUGE_VAL;
    // The largest magnitude is stored before this return because it is needed either way;
    // window_max keeps its old contents, and window_max_at scans the column instead.
    if (!t.windows_filled) return;
    for (std::int32_t l = 0; l < nk; ++l) level0[l] = (e[l] == e[l]) ? e[l] : -HUGE_VAL;
    for (std::int32_t q = 1; q < t.levels; ++q) {
        const double* below = t.window_column(q - 1, j);
        double* here = t.window_column(q, j);
        const std::int32_t half = std::int32_t{1} << (q - 1);
        // A window of level q joins two of level q - 1 that lie half apart. From index nk - half
        // on, the lower window already reaches the end of the grid and is copied. With nk = 5 and
        // q = 2, indices 0 to 2 join two windows, 3 and 4 copy.
        const std::int32_t both = std::max(nk - half, 0);
        for (std::int32_t l = 0; l < both; ++l) {
            const double left = below[l], right = below[l + half];
            here[l] = (right > left) ? right : left;
        }
        for (std::int32_t l = both; l < nk; ++l) here[l] = below[l];
    }
}

__attribute__((noinline)) double window_max_scan(const SweepTables& t, std::int32_t q, std::int32_t j,
                                                 std::int32_t l) {
    const double* e = t.expectation_column(j);
    // The end is exclusive and cut at the grid: with nk = 10, q = 2 and l = 8 the scan reads
    // indices 7, 8 and 9.
    const std::int32_t end = std::min(l - 1 + (std::int32_t{1} << q), t.nk);
    double largest = -HUGE_VAL;
    for (std::int32_t i = l - 1; i < end; ++i) {
        const double v = (e[i] == e[i]) ? e[i] : -HUGE_VAL;
        largest = (v > largest) ? v : largest;
    }
    return largest;
}

// Writes only the nk entries of state j, so different states can be filled at the same time.
void fill_sweep_rest_slopes(SweepTables& t, std::int32_t j) {
    fill_rest_slopes(t.rest_slopes.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(t.nk),
                     t.expectation_column(j), t.model->grid.points.data(), t.nk);
}

void fill_sweep_tables(SweepTables& t, const Table& value) {
    set_zero_terms_vanish(t, {fill_sweep_rows(t, value, make_shock_terms(t.model->chain.transition), 0, t.nk)});
    for (std::int32_t j = 1; j <= t.nz; ++j) {
        fill_sweep_windows(t, j);
        fill_sweep_rest_slopes(t, j);
    }
}

}  // namespace growth::vfi_nolabor
