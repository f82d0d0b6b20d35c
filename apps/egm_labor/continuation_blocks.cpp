/*
 * Takes the maxima of each shock state's expected values over fine blocks, coarse blocks and
 * everything from a coarse block to the grid's end, so that the Bellman scan can reject many
 * candidates with one comparison. The arrays are sized first, then filled column by column once
 * the expected values are complete.
 */
#include "apps/egm_labor/continuation_blocks.hpp"

#include <algorithm>
#include <limits>

namespace growth::egm_labor {

namespace {

constexpr double lowest = -std::numeric_limits<double>::infinity();

// Largest of the entries [first, last) of ev, or -infinity if none is a number.
double largest_of(const double* ev, std::int32_t first, std::int32_t last) {
    double largest = lowest;
    for (std::int32_t r = first; r < last; ++r)
        if (ev[r] > largest) largest = ev[r];
    return largest;
}

}  // namespace

ContinuationBlocks make_continuation_blocks(std::int32_t nk, std::int32_t nz) {
    ContinuationBlocks b;
    // Rounds up so a partial last block counts: 10 points in blocks of 4 give (10 + 3) / 4 = 3.
    b.fine_blocks = (nk + fine_block - 1) / fine_block;
    b.coarse_blocks = (nk + coarse_block - 1) / coarse_block;
    b.fine_max.assign(static_cast<std::size_t>(b.fine_blocks) * static_cast<std::size_t>(nz), lowest);
    b.coarse_max.assign(static_cast<std::size_t>(b.coarse_blocks) * static_cast<std::size_t>(nz), lowest);
    b.tail_max.assign(b.coarse_max.size(), lowest);
    return b;
}

void fill_continuation_blocks(ContinuationBlocks& blocks, const Table& expected, std::int32_t j) {
    const double* ev = expected.column(j).data();
    const std::int32_t nk = expected.nk;
    // Each shock state writes only its own stretch, so different j can be filled concurrently.
    const std::size_t fine_base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks.fine_blocks);
    const std::size_t coarse_base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks.coarse_blocks);
    for (std::int32_t b = 0; b < blocks.fine_blocks; ++b)
        blocks.fine_max[fine_base + static_cast<std::size_t>(b)] =
            largest_of(ev, b * fine_block, std::min(nk, (b + 1) * fine_block));
    double tail = lowest;
    // Runs backwards because each tail includes all later blocks: coarse maxima 5, 9, 2 give tails
    // 9, 9, 2.
    for (std::int32_t b = blocks.coarse_blocks - 1; b >= 0; --b) {
        const double here = largest_of(ev, b * coarse_block, std::min(nk, (b + 1) * coarse_block));
        blocks.coarse_max[coarse_base + static_cast<std::size_t>(b)] = here;
        if (here > tail) tail = here;
        blocks.tail_max[coarse_base + static_cast<std::size_t>(b)] = tail;
    }
}

}  // namespace growth::egm_labor
