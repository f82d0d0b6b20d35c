#include "apps/egm_labor/continuation_blocks.hpp"

#include <algorithm>
#include <limits>

namespace growth::egm_labor {

ContinuationBlocks make_continuation_blocks(std::int32_t nk, std::int32_t nz) {
    ContinuationBlocks b;
    b.blocks = (nk + continuation_block - 1) / continuation_block;
    const std::size_t cells = static_cast<std::size_t>(b.blocks) * static_cast<std::size_t>(nz);
    b.block_max.assign(cells, 0.0);
    b.tail_max.assign(cells, 0.0);
    return b;
}

void fill_continuation_blocks(ContinuationBlocks& blocks, const Table& expected, std::int32_t j) {
    const double* ev = expected.column(j).data();
    const std::size_t base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(blocks.blocks);
    for (std::int32_t b = 0; b < blocks.blocks; ++b) {
        const std::int32_t first = b * continuation_block;
        const std::int32_t last = std::min(first + continuation_block, expected.nk);
        double largest = -std::numeric_limits<double>::infinity();
        for (std::int32_t r = first; r < last; ++r)
            if (ev[r] > largest) largest = ev[r];
        blocks.block_max[base + static_cast<std::size_t>(b)] = largest;
    }
    double tail = -std::numeric_limits<double>::infinity();
    for (std::int32_t b = blocks.blocks - 1; b >= 0; --b) {
        const double here = blocks.block_max[base + static_cast<std::size_t>(b)];
        if (here > tail) tail = here;
        blocks.tail_max[base + static_cast<std::size_t>(b)] = tail;
    }
}

}  // namespace growth::egm_labor
