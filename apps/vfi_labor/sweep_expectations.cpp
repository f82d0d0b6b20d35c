#include "apps/vfi_labor/sweep_expectations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"

namespace growth::vfi_labor {

namespace {

// The larger of a running largest slope and s; a slope that is not a number
// stays, so that no bound is formed from a table that went bad.
double larger_slope(double largest, double s) {
    return (s > largest || std::isnan(s)) && !std::isnan(largest) ? s : largest;
}

// The smaller of a running smallest slope and s, likewise.
double smaller_slope(double smallest, double s) {
    return (s < smallest || std::isnan(s)) && !std::isnan(smallest) ? s : smallest;
}

// The slopes of state j's discounted expectations d[0..nk): suffix maxima,
// block maxima and prefix minima.
void fill_slopes(SweepExpectations& e, std::int32_t j, const double* grid) {
    const std::int32_t nk = e.nk;
    const double* d = e.discounted.data() + static_cast<std::size_t>(j - 1) * nk;
    double* suffix = e.slope_suffix.data() + static_cast<std::size_t>(j - 1) * nk;
    double* block = e.slope_block_max.data() + static_cast<std::size_t>(j - 1) * e.slope_blocks;
    const double none = -std::numeric_limits<double>::infinity();
    for (std::int32_t b = 0; b < e.slope_blocks; ++b) block[b] = none;
    double largest = none;
    suffix[nk - 1] = none;
    for (std::int32_t l = nk - 1; l >= 1; --l) {  // the slope from candidate l to l+1
        const double s = (d[l] - d[l - 1]) / (grid[l] - grid[l - 1]);
        largest = larger_slope(largest, s);
        suffix[l - 1] = largest;
        // Inside its block only when l+1 is in the block too.
        const std::int32_t b = (l - 1) / slope_block;
        if (l % slope_block != 0) block[b] = larger_slope(block[b], s);
    }
    double* prefix = e.slope_prefix_min.data() + static_cast<std::size_t>(j - 1) * nk;
    double smallest = std::numeric_limits<double>::infinity();
    prefix[0] = smallest;
    for (std::int32_t l = 1; l < nk; ++l) {
        smallest = smaller_slope(smallest, (d[l] - d[l - 1]) / (grid[l] - grid[l - 1]));
        prefix[l] = smallest;
    }
}

}  // namespace

SweepExpectations make_sweep_expectations(const Model& model) {
    const std::int32_t nk = model.nk();
    const Matrix& transition = model.chain.transition;
    SweepExpectations e;
    e.nk = nk;
    e.nz = transition.nz;
    e.slope_blocks = (nk + slope_block - 1) / slope_block;
    const std::size_t nz = static_cast<std::size_t>(e.nz);
    e.discounted.resize(nz * static_cast<std::size_t>(nk));
    e.slope_suffix.resize(nz * static_cast<std::size_t>(nk));
    e.slope_block_max.resize(nz * static_cast<std::size_t>(e.slope_blocks));
    e.slope_prefix_min.resize(nz * static_cast<std::size_t>(nk));
    const double* grid = model.grid.points.data();
    e.least_spacing = std::numeric_limits<double>::infinity();
    for (std::int32_t l = 1; l < nk; ++l) e.least_spacing = std::fmin(e.least_spacing, grid[l] - grid[l - 1]);
    e.rows.resize(2 * nz * static_cast<std::size_t>(nk));
    e.transition_rows.resize(nz * nz);
    for (std::int32_t j = 1; j <= e.nz; ++j)
        for (std::int32_t s = 1; s <= e.nz; ++s) e.transition_rows[(j - 1) * nz + (s - 1)] = transition(j, s);
    return e;
}

namespace {

// Shock state j's discounted expectations and their slopes.
void fill_state(const Model& model, SweepExpectations& e, const Table& value, std::int32_t j) {
    const Matrix& transition = model.chain.transition;
    const std::int32_t nk = e.nk;
    const std::int32_t nz = e.nz;
    double* d = e.discounted.data() + static_cast<std::size_t>(j - 1) * nk;
    // One running sum per candidate, each over m in increasing order; the
    // loop over candidates runs inside so that independent sums vectorise.
    std::fill(d, d + nk, 0.0);
    for (std::int32_t m = 1; m <= nz; ++m) {
        const double p = transition(j, m);
        const double* v = value.column(m).data();
        for (std::int32_t l = 0; l < nk; ++l) d[l] = d[l] + p * v[l];
    }
    const double beta = model.calibration.beta;
    for (std::int32_t l = 0; l < nk; ++l) d[l] = beta * d[l];
    fill_slopes(e, j, model.grid.points.data());
}

// Grid rows first..last (1-based) of the interpolation table.
void fill_rows(SweepExpectations& e, const Table& value, const double* grid, std::int32_t first, std::int32_t last) {
    const std::int32_t nk = e.nk;
    const std::int32_t nz = e.nz;
    for (std::int32_t l = first; l <= last; ++l) {
        double* row = e.rows.data() + static_cast<std::size_t>(l - 1) * 2 * nz;
        for (std::int32_t s = 1; s <= nz; ++s) row[s - 1] = value(l, s);
        if (l < nk) {
            const double width = grid[l] - grid[l - 1];
            for (std::int32_t s = 1; s <= nz; ++s) row[nz + s - 1] = (value(l + 1, s) - value(l, s)) / width;
        } else {
            for (std::int32_t s = 1; s <= nz; ++s) row[nz + s - 1] = 0.0;
        }
    }
}

}  // namespace

std::size_t expectation_pieces(const SweepExpectations& e) {
    return static_cast<std::size_t>(e.nz) +
           piece_count(static_cast<std::size_t>(e.nk), static_cast<std::size_t>(rows_per_piece));
}

void fill_expectation_piece(const Model& model, SweepExpectations& e, const Table& value, std::size_t p) {
    const auto states = static_cast<std::size_t>(e.nz);
    if (p < states) {
        fill_state(model, e, value, static_cast<std::int32_t>(p) + 1);
        return;
    }
    const PieceRange r =
        piece_range(static_cast<std::size_t>(e.nk), static_cast<std::size_t>(rows_per_piece), p - states);
    fill_rows(e, value, model.grid.points.data(), static_cast<std::int32_t>(r.begin) + 1,
              static_cast<std::int32_t>(r.end));
}

void fill_sweep_expectations(const Model& model, SweepExpectations& e, const Table& value) {
    for_each_piece(expectation_pieces(e), [&](std::size_t p) { fill_expectation_piece(model, e, value, p); });
}

}  // namespace growth::vfi_labor
