// How the endogenous-grid stages of egm_labor cut their tables into pieces
// for for_each_piece. A piece costs a hand-out and the search for its first
// row's segment; on a large grid pieces of a fixed size of a few microseconds
// each spend a good part of their time on those, so the pieces grow with the
// grid, down to as many as keep the threads balanced. A cell or a row is
// computed by the same operations in a piece of any size, so the results do
// not depend on the pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/interpolation.hpp"
#include "common/parallel_loops.hpp"

namespace growth::egm_labor {

// Pieces of one column's rows, column after column.
struct StageColumnPieces {
    std::int32_t nk;
    std::int32_t rows;       // rows of a piece (the column's last one may have fewer)
    std::size_t per_column;  // pieces of a column
    std::size_t count;       // pieces of the table

    // Piece p's 1-based column and 0-based rows [first, last).
    ColumnPiece at(std::size_t p) const {
        const PieceRange r = piece_range(static_cast<std::size_t>(nk), static_cast<std::size_t>(rows), p % per_column);
        return {static_cast<std::int32_t>(p / per_column) + 1, static_cast<std::int32_t>(r.begin),
                static_cast<std::int32_t>(r.end)};
    }
    // nodes_increasing of column j (its nk nodes) from every piece's
    // nodes_increasing_rows, valid once every piece of the column is done.
    bool column_increasing(const double* column, std::int32_t j, const std::vector<std::uint8_t>& piece_ok) const {
        return pieces_increasing(column, nk, rows, &piece_ok[static_cast<std::size_t>(j - 1) * per_column]);
    }
};

// At least 16 pieces for every thread, of column_rows_per_piece rows or more
// and at most 1024.
inline StageColumnPieces stage_column_pieces(std::int32_t nk, std::int32_t nz) {
    const std::size_t cells = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    const std::size_t wanted = cells / (16 * static_cast<std::size_t>(max_team_threads()));
    const auto rows = static_cast<std::int32_t>(std::clamp(wanted, column_rows_per_piece, std::size_t{1024}));
    const std::size_t per_column = piece_count(static_cast<std::size_t>(nk), static_cast<std::size_t>(rows));
    return {nk, rows, per_column, per_column * static_cast<std::size_t>(nz)};
}

// Rows of a piece of the expectation over all columns: at least eight pieces
// for every thread, a multiple of 16 rows (the expectation's register block),
// from 16 up to 128.
inline std::size_t stage_expectation_rows(std::int32_t nk) {
    const std::size_t block = expectation_rows_per_piece;
    const std::size_t rows = static_cast<std::size_t>(nk) / (8 * static_cast<std::size_t>(max_team_threads())) /
                             block * block;
    return std::clamp(rows, block, std::size_t{128});
}

}  // namespace growth::egm_labor
