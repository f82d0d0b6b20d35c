// Whether a column computed in column pieces (parallel_loops.hpp) satisfies
// nodes_increasing, from what each piece found for its own rows.
#pragma once

#include <cstdint>
#include <vector>

#include "common/interpolation.hpp"
#include "common/parallel_loops.hpp"

namespace growth::egm_labor {

// column: the nk nodes of 1-based column j; piece_increasing: every column
// piece's nodes_increasing_rows, pieces numbered as column_piece numbers them.
// Valid once every piece of the column is done.
inline bool column_pieces_increasing(const double* column, std::int32_t nk, std::int32_t j,
                                     const std::vector<std::uint8_t>& piece_increasing) {
    const std::size_t first_piece = static_cast<std::size_t>(j - 1) * pieces_per_column(nk);
    return pieces_increasing(column, nk, static_cast<std::int32_t>(column_rows_per_piece),
                             &piece_increasing[first_piece]);
}

}  // namespace growth::egm_labor
