// What every point of one value sweep shares, computed once per sweep from the
// previous value table on the model's grid: the discounted expectation of each grid candidate, the
// table by rows and the interpolation slopes of the refinement, and window
// maxima of the expectation that bound the value of a run of candidates.
//
// Every entry is computed by the same expression, in the same order, as the
// literal algorithm computes it at each use, so using it changes no bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/vfi_nolabor/payoff_series.hpp"
#include "common/model.hpp"
#include "common/table.hpp"
#include "nolabor/expectation_over_shocks.hpp"

namespace growth::vfi_nolabor {

struct SweepTables {
    const Model* model = nullptr;  // the model the tables belong to
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    // (l, j): beta * (sum over m = 1..nz in order of P(j, m) * V(l, m)).
    Table discounted_expectation;
    // V(l, s) at (l - 1) * nz + (s - 1).
    std::vector<double> value_rows;
    // (V(l + 1, s) - V(l, s)) / (grid(l + 1) - grid(l)) at (l - 1) * nz + (s - 1), l = 1..nk-1.
    std::vector<double> slopes;
    // Level q: the largest discounted expectation of candidates l .. l + 2^q - 1
    // (cut at nk), at (q * nz + (j - 1)) * nk + (l - 1). Not-a-number entries
    // are passed over: such a candidate never improves a search.
    std::int32_t levels = 0;
    std::vector<double> window_max;
    // Whether window_max holds this sweep's maxima; if not, window_max_at takes
    // them from the expectation, and the searches use windows of at most
    // 2^(lazy_window_levels - 1) candidates.
    bool windows_filled = true;
    std::int32_t search_levels = 0;  // levels, or at most lazy_window_levels where not filled
    // Every interpolated value a refinement can form, slope * offset + lower
    // value with the offset inside a bracket of two grid steps, is finite: a
    // term with probability exactly 0 then adds a zero, which changes no sum
    // (a sum that starts at +0 is never -0), and can be left out.
    bool zero_terms_vanish = false;
    // By state: the largest |discounted expectation| of the column, infinite
    // when an entry is not finite (what bounds the rounding of a value).
    std::vector<double> largest_expectation;
    // (l, j) at (j - 1) * nk + (l - 1): a bound of the expectation's slopes
    // from candidate l to the end of the grid (fill_rest_slopes); the sweeps
    // fill it where the search uses it (rest_bound_applies).
    std::vector<double> rest_slopes;
    // Bounds of the payoff near an anchor, for the refinements (tau other than 2).
    PayoffSeries payoff_series;

    const double* expectation_column(std::int32_t j) const { return discounted_expectation.column(j).data(); }
    const double* window_column(std::int32_t q, std::int32_t j) const {
        return window_max.data() +
               (static_cast<std::size_t>(q) * static_cast<std::size_t>(nz) + static_cast<std::size_t>(j - 1)) *
                   static_cast<std::size_t>(nk);
    }
    double* window_column(std::int32_t q, std::int32_t j) {
        return const_cast<double*>(static_cast<const SweepTables&>(*this).window_column(q, j));
    }
    const double* rest_slope_column(std::int32_t j) const {
        return rest_slopes.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk);
    }
    const double* slope_row(std::int32_t l) const {
        return slopes.data() + static_cast<std::size_t>(l - 1) * static_cast<std::size_t>(nz);
    }
    const double* value_row(std::int32_t l) const {
        return value_rows.data() + static_cast<std::size_t>(l - 1) * static_cast<std::size_t>(nz);
    }
};

inline constexpr std::int32_t lazy_window_levels = 3;

// The window maximum of level q at candidate l in state j: the table's where
// it is filled, else the same maximum (the first of the largest entries,
// not-a-number entries passed over) taken from the expectation column.
double window_max_scan(const SweepTables& t, std::int32_t q, std::int32_t j, std::int32_t l);
inline double window_max_at(const SweepTables& t, std::int32_t q, std::int32_t j, std::int32_t l) {
    return t.windows_filled ? t.window_column(q, j)[l - 1] : window_max_scan(t, q, j, l);
}

// For the model's grid and shocks.
SweepTables make_sweep_tables(const Model& model);

void fill_sweep_tables(SweepTables& tables, const Table& value);

// fill_sweep_tables in parts that can run on several threads: the rows of the
// expectation, the table by rows and the slopes, piece by piece (each returns
// what its rows add to the test of zero terms); then the test from the pieces
// of all rows; the window maxima of each state once its expectation column is
// complete (with the column's largest magnitude).
struct SweepRowsScan {
    bool finite = true;
    double largest_value = 0.0;
    double largest_slope = 0.0;
    double largest_step = 0.0;
};
SweepRowsScan fill_sweep_rows(SweepTables& tables, const Table& value, const ShockTerms& terms, std::int32_t first,
                              std::int32_t last);
void set_zero_terms_vanish(SweepTables& tables, const std::vector<SweepRowsScan>& pieces);
// The column's largest magnitude, and the window maxima where
// tables.windows_filled.
void fill_sweep_windows(SweepTables& tables, std::int32_t j);
// The bounds of the expectation's slopes of state j (rest_slopes), once its
// expectation column is complete.
void fill_sweep_rest_slopes(SweepTables& tables, std::int32_t j);

}  // namespace growth::vfi_nolabor
