#include "apps/egm_labor/stage_pieces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/interpolation.hpp"

namespace growth::egm_labor {
namespace {

struct Shape {
    std::int32_t nk;
    std::int32_t nz;
};

// Shapes of one piece a column, of several with a short last one, and of
// pieces larger than the smallest size.
const Shape shapes[] = {{10, 2}, {200, 3}, {1000, 41}, {4097, 5}, {10000, 41}};

TEST(StageColumnPieces, CoverEveryRowOfEveryColumnOnceInOrder) {
    for (const Shape s : shapes) {
        const StageColumnPieces pieces = stage_column_pieces(s.nk, s.nz);
        ASSERT_EQ(pieces.count, pieces.per_column * static_cast<std::size_t>(s.nz)) << s.nk;
        EXPECT_GE(pieces.rows, std::min<std::int32_t>(s.nk, static_cast<std::int32_t>(column_rows_per_piece)));
        std::int32_t j = 1;
        std::int32_t next = 0;
        for (std::size_t p = 0; p < pieces.count; ++p) {
            const ColumnPiece c = pieces.at(p);
            if (c.j != j) {
                EXPECT_EQ(next, s.nk) << "column " << j << " of nk " << s.nk << " not covered";
                EXPECT_EQ(c.j, j + 1);
                j = c.j;
                next = 0;
            }
            EXPECT_EQ(c.first, next) << "piece " << p << " of nk " << s.nk;
            EXPECT_LT(c.first, c.last);
            EXPECT_LE(c.last - c.first, pieces.rows);
            next = c.last;
        }
        EXPECT_EQ(j, s.nz);
        EXPECT_EQ(next, s.nk);
    }
}

// A column's check from its pieces is the whole column's, also where the
// only fault is the step from one piece to the next.
TEST(StageColumnPieces, ColumnCheckFromPiecesIsTheWholeColumnCheck) {
    for (const Shape s : shapes) {
        const StageColumnPieces pieces = stage_column_pieces(s.nk, s.nz);
        std::vector<std::int32_t> faults = {-1, 0, s.nk - 1, pieces.rows - 1, pieces.rows};
        for (const std::int32_t fault : faults) {
            if (fault >= s.nk) continue;
            std::vector<double> column(static_cast<std::size_t>(s.nk) * static_cast<std::size_t>(s.nz));
            for (std::size_t q = 0; q < column.size(); ++q) column[q] = static_cast<double>(q % s.nk);
            // In the last column: a step down at the fault row, or a NaN when the fault is the first row.
            double* last_column = column.data() + static_cast<std::size_t>(s.nz - 1) * s.nk;
            if (fault == 0) last_column[0] = std::nan("");
            if (fault > 0) last_column[fault] = last_column[fault - 1];
            std::vector<std::uint8_t> piece_ok(pieces.count);
            for (std::size_t p = 0; p < pieces.count; ++p) {
                const ColumnPiece c = pieces.at(p);
                piece_ok[p] = nodes_increasing_rows(column.data() + static_cast<std::size_t>(c.j - 1) * s.nk, c.first,
                                                    c.last);
            }
            for (std::int32_t j = 1; j <= s.nz; ++j) {
                const double* x = column.data() + static_cast<std::size_t>(j - 1) * s.nk;
                EXPECT_EQ(pieces.column_increasing(x, j, piece_ok), nodes_increasing(x, s.nk))
                    << "nk " << s.nk << " column " << j << " fault " << fault;
            }
        }
    }
}

TEST(StageExpectationRows, WholeBlocksFromOneUpToEight) {
    for (const Shape s : shapes) {
        const std::size_t rows = stage_expectation_rows(s.nk);
        EXPECT_EQ(rows % expectation_rows_per_piece, 0u) << s.nk;
        EXPECT_GE(rows, expectation_rows_per_piece);
        EXPECT_LE(rows, 8 * expectation_rows_per_piece);
    }
}

}  // namespace
}  // namespace growth::egm_labor
