#include "common/capital_lottery.hpp"

#include <algorithm>

namespace growth {

LotteryPoint lottery_point(const std::vector<double>& points, double k) {
    const auto n = static_cast<std::int32_t>(points.size());
    if (k <= points.front()) return {0, 1.0};
    if (k >= points.back()) return {n - 2, 0.0};
    // The segment [k_l, k_(l+1)) holding k; a k that is not a number takes the
    // first segment and a weight that is not a number, which the distribution
    // carries on to its residual.
    const auto above = std::upper_bound(points.begin(), points.end(), k);
    const auto l = std::clamp(static_cast<std::int32_t>(above - points.begin()) - 1, 0, n - 2);
    const double low = points[static_cast<std::size_t>(l)];
    const double high = points[static_cast<std::size_t>(l) + 1];
    return {l, (high - k) / (high - low)};
}

namespace {

// lottery_point(points, k), first trying the segment `hint` and the one after
// it: a policy's next capital mostly lies there from one point to the next.
LotteryPoint lottery_point_near(const std::vector<double>& points, double k, std::int32_t hint) {
    const auto n = static_cast<std::int32_t>(points.size());
    if (k > points.front() && k < points.back())
        for (std::int32_t l = hint; l <= hint + 1 && l + 1 < n; ++l) {
            const double low = points[static_cast<std::size_t>(l)];
            const double high = points[static_cast<std::size_t>(l) + 1];
            if (low <= k && k < high) return {l, (high - k) / (high - low)};
        }
    return lottery_point(points, k);
}

}  // namespace

CapitalLottery capital_lottery(const Table& g_k, const std::vector<double>& points) {
    CapitalLottery lottery{g_k.nk, g_k.nz, {}, {}, {}};
    const std::size_t cells = g_k.data.size();
    const auto nk = static_cast<std::size_t>(g_k.nk);
    lottery.cells.reserve(cells);
    std::int32_t hint = 0;
    for (const double k : g_k.data) {
        lottery.cells.push_back(lottery_point_near(points, k, hint));
        hint = lottery.cells.back().lower;
    }
    lottery.lowest_from.resize(cells);
    lottery.highest_upto.resize(cells);
    for (std::size_t base = 0; base < cells; base += nk) {
        std::int32_t highest = 0;
        for (std::size_t i = 0; i < nk; ++i) {
            highest = std::max(highest, lottery.cells[base + i].lower);
            lottery.highest_upto[base + i] = highest;
        }
        std::int32_t lowest = g_k.nk;
        for (std::size_t i = nk; i-- > 0;) {
            lowest = std::min(lowest, lottery.cells[base + i].lower);
            lottery.lowest_from[base + i] = lowest;
        }
    }
    return lottery;
}

namespace {

// One cell's mass onto its two points.
inline void move_cell(const LotteryPoint& cell, double mass, double* column) {
    const double low = mass * cell.weight;
    column[cell.lower] += low;
    column[cell.lower + 1] += mass - low;
}


}  // namespace

void move_capital_literal(const CapitalLottery& lottery, const double* from, double* to) {
    const auto nk = static_cast<std::size_t>(lottery.nk);
    std::fill(to, to + nk * static_cast<std::size_t>(lottery.nz), 0.0);
    for (std::size_t column = 0; column < static_cast<std::size_t>(lottery.nz); ++column) {
        const std::size_t base = column * nk;
        for (std::size_t i = 0; i < nk; ++i) move_cell(lottery.cells[base + i], from[base + i], to + base);
    }
}

void move_capital(const CapitalLottery& lottery, const double* from, double* to) {
    const auto nk = static_cast<std::size_t>(lottery.nk);
    const auto nz = static_cast<std::size_t>(lottery.nz);
    std::fill(to, to + nk * nz, 0.0);
    // Each cell's additions wait for the one before it in its column (they
    // often share a point); four columns side by side keep four such chains
    // going at once. Every column still adds in its own order.
    std::size_t column = 0;
    for (; column + 4 <= nz; column += 4) {
        const std::size_t b0 = column * nk, b1 = b0 + nk, b2 = b1 + nk, b3 = b2 + nk;
        for (std::size_t i = 0; i < nk; ++i) {
            move_cell(lottery.cells[b0 + i], from[b0 + i], to + b0);
            move_cell(lottery.cells[b1 + i], from[b1 + i], to + b1);
            move_cell(lottery.cells[b2 + i], from[b2 + i], to + b2);
            move_cell(lottery.cells[b3 + i], from[b3 + i], to + b3);
        }
    }
    for (; column < nz; ++column) {
        const std::size_t base = column * nk;
        for (std::size_t i = 0; i < nk; ++i) move_cell(lottery.cells[base + i], from[base + i], to + base);
    }
}

RowRange moved_rows(const CapitalLottery& lottery, const double* from) {
    const auto nk = static_cast<std::size_t>(lottery.nk);
    RowRange rows{lottery.nk, 0};
    for (std::size_t base = 0; base < lottery.cells.size(); base += nk) {
        std::size_t first = 0, last = nk;
        while (first < nk && from[base + first] == 0.0) ++first;
        if (first == nk) continue;
        while (from[base + last - 1] == 0.0) --last;
        rows.first = std::min(rows.first, lottery.lowest_from[base + first]);
        rows.end = std::max(rows.end, lottery.highest_upto[base + last - 1] + 2);
    }
    if (rows.first >= rows.end) rows = {0, 0};
    return rows;
}

}  // namespace growth
