// Capital off the grid spread over its two neighbouring grid points, in the
// proportions that keep its mean: k between k_l and k_(l+1) puts
// (k_(l+1) - k)/(k_(l+1) - k_l) of its mass on k_l and the rest on k_(l+1).
// Capital below the first point goes to the first, above the last to the
// last. This is how the distribution over capital and shock moves exactly from
// one period to the next on the grid, without sampling.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth {

// One capital value's lottery: its lower point (0-based, so that the two
// points are lower and lower + 1) and the share of the lower point.
struct LotteryPoint {
    std::int32_t lower = 0;
    double weight = 1.0;
};

// Points: finite and strictly increasing, at least 2.
LotteryPoint lottery_point(const std::vector<double>& points, double k);

// The lottery of every cell's next capital g_k(i, j), stored by columns as
// the tables are.
struct CapitalLottery {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::vector<LotteryPoint> cells;
    // Per cell, within its column: the lowest lower point of the cells from it
    // to the column's end, and the highest of the cells from the column's
    // start to it (where a column's nonzero masses can land).
    std::vector<std::int32_t> lowest_from;
    std::vector<std::int32_t> highest_upto;
};
CapitalLottery capital_lottery(const Table& g_k, const std::vector<double>& points);

// to = the masses of `from` (nk x nz, by columns) moved to next period's
// capital, each shock state's column on its own: to is cleared, then for each
// state j and each point i in order, weight x on lower and the rest on lower + 1.
// The masses may have any sign (differences of distributions move the same
// way). The literal form: test oracle.
void move_capital_literal(const CapitalLottery& lottery, const double* from, double* to);
// The rows [first, end) of a table outside which every entry is 0.
struct RowRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

// The same additions in the same order within each column, the same bits.
void move_capital(const CapitalLottery& lottery, const double* from, double* to);

// Rows outside which move_capital(lottery, from, to) adds nothing but zeros
// (of either sign) to `to`: the masses of a distribution's unreached states.
RowRange moved_rows(const CapitalLottery& lottery, const double* from);

}  // namespace growth
