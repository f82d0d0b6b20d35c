// The largest expected value of each block of candidates, and of all the blocks
// from each one to the end of the grid, column by column: a scan that knows no
// candidate of a block can beat its best value passes over the block in one
// step, and one that knows it of every later block stops.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth::egm_labor {

inline constexpr std::int32_t continuation_block = 64;

struct ContinuationBlocks {
    std::int32_t blocks = 0;  // per column: ceil(nk / continuation_block)
    // Column j's block b (0-based) at (j-1)*blocks + b: the largest entry of
    // expected over the rows b*continuation_block+1 .. (b+1)*continuation_block,
    // and the largest over those rows and every later one. Entries that are not
    // numbers are left out, as no comparison finds them greater.
    std::vector<double> block_max;
    std::vector<double> tail_max;

    double block(std::int32_t j, std::int32_t b) const {
        return block_max[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks) +
                         static_cast<std::size_t>(b)];
    }
    double tail(std::int32_t j, std::int32_t b) const {
        return tail_max[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks) +
                        static_cast<std::size_t>(b)];
    }
};

ContinuationBlocks make_continuation_blocks(std::int32_t nk, std::int32_t nz);

// Fills column j of `blocks` from column j of `expected`.
void fill_continuation_blocks(ContinuationBlocks& blocks, const Table& expected, std::int32_t j);

}  // namespace growth::egm_labor
