/*
 * Checks the block maxima built from a table of continuation values: one maximum per fine block,
 * one per coarse block, and a tail maximum over a coarse block and those after it. Columns count
 * from 1 and blocks from 0. The tests fill the blocks a column at a time, then compare them with
 * maxima known by hand or found by a plain scan.
 */
#include "apps/egm_labor/continuation_blocks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace growth::egm_labor {
namespace {

TEST(ContinuationBlocks, LargestOfEachBlockAndOfEveryLaterOneLeavingOutNotANumber) {
    // 70 rows: full fine blocks and a short one, one full coarse block and a short one.
    const std::int32_t nk = 70;
    Table expected = make_table(nk, 2);
    for (std::int32_t i = 1; i <= nk; ++i) {
        expected(i, 1) = -static_cast<double>(i);           // falls: each block's largest is its first
        expected(i, 2) = std::sin(static_cast<double>(i));  // no order
    }
    expected(3, 1) = std::numeric_limits<double>::quiet_NaN();
    expected(1, 1) = std::numeric_limits<double>::quiet_NaN();
    ContinuationBlocks blocks = make_continuation_blocks(nk, 2);
    fill_continuation_blocks(blocks, expected, 1);
    fill_continuation_blocks(blocks, expected, 2);
    // Rounds down to the 0-based index of the block that holds row 70, so the number of blocks is
    // one more.
    const std::int32_t last_fine = (nk - 1) / fine_block;
    ASSERT_EQ(blocks.fine_blocks, last_fine + 1);
    ASSERT_EQ(blocks.coarse_blocks, 2);
    EXPECT_EQ(blocks.fine(1, 0), -2.0);  // rows 1 and 3 are not numbers
    EXPECT_EQ(blocks.fine(1, last_fine), -static_cast<double>(last_fine * fine_block + 1));
    // Coarse block 1 starts at row 65, and the falling column has its largest value of that block
    // there.
    EXPECT_EQ(blocks.coarse(1, 1), -65.0);
    EXPECT_EQ(blocks.tail(1, 0), -2.0);
    EXPECT_EQ(blocks.tail(1, 1), -65.0);
    for (std::int32_t b = 0; b < blocks.fine_blocks; ++b) {
        double largest = -std::numeric_limits<double>::infinity();
        for (std::int32_t i = b * fine_block + 1; i <= std::min(nk, (b + 1) * fine_block); ++i)
            largest = std::max(largest, expected(i, 2));
        EXPECT_EQ(blocks.fine(2, b), largest) << b;
    }
    EXPECT_EQ(blocks.tail(2, 0), std::max(blocks.coarse(2, 0), blocks.coarse(2, 1)));
}

TEST(ContinuationBlocks, ABlockWithoutANumberIsBelowEveryValue) {
    // With no number to compare, a block's maximum must stay at minus infinity, below every finite
    // value.
    Table expected = make_table(10, 1, std::numeric_limits<double>::quiet_NaN());
    ContinuationBlocks blocks = make_continuation_blocks(10, 1);
    fill_continuation_blocks(blocks, expected, 1);
    EXPECT_EQ(blocks.fine(1, 1), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(blocks.tail(1, 0), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace growth::egm_labor
