// The largest expected value of each block of candidates, in blocks of two
// sizes, and of all the blocks from each one to the end of the grid, column by
// column: a scan that knows no candidate of a block can beat its best value
// passes over the block in one step, and one that knows it of every later
// block stops.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth::egm_labor {

inline constexpr std::int32_t fine_block = 4;
inline constexpr std::int32_t coarse_block = 64;

struct ContinuationBlocks {
    std::int32_t fine_blocks = 0;    // per column: ceil(nk / fine_block)
    std::int32_t coarse_blocks = 0;  // per column: ceil(nk / coarse_block)
    // Column j's block b (0-based) at (j-1)*blocks + b: the largest entry of
    // expected over the rows of the block, and (tail) over those rows and every
    // later one. Entries that are not numbers are left out, as no comparison
    // finds them greater.
    std::vector<double> fine_max;
    std::vector<double> coarse_max;
    std::vector<double> tail_max;

    double fine(std::int32_t j, std::int32_t b) const { return fine_max[at(j, b, fine_blocks)]; }
    double coarse(std::int32_t j, std::int32_t b) const { return coarse_max[at(j, b, coarse_blocks)]; }
    double tail(std::int32_t j, std::int32_t b) const { return tail_max[at(j, b, coarse_blocks)]; }

private:
    static std::size_t at(std::int32_t j, std::int32_t b, std::int32_t blocks) {
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks) + static_cast<std::size_t>(b);
    }
};

ContinuationBlocks make_continuation_blocks(std::int32_t nk, std::int32_t nz);

// Fills column j of `blocks` from column j of `expected`.
void fill_continuation_blocks(ContinuationBlocks& blocks, const Table& expected, std::int32_t j);

}  // namespace growth::egm_labor
