// Expectations over next-period shock states, the same in every stage:
// out(i, j) = sum over m = 1..nz, in increasing order, of P(j, m) * v(i, m),
// accumulated from 0 one term at a time.
#pragma once

#include <cstdint>

#include "common/table.hpp"

namespace growth::egm_labor {

// Column by column: for each state j the nz columns of v are added into column
// j of out in order of m, so every entry sees the same sequence of additions as
// in the literal form.
void expected_value_table(const Table& v, const Matrix& transition, Table& out);

// The same for the 0-based rows [first, last) of out alone: rows computed
// piece by piece, on any threads, give the bits of the whole table.
void expected_value_rows(const Table& v, const Matrix& transition, Table& out, std::int32_t first, std::int32_t last);

// The same for the rows [first, last) of column j of out alone.
void expected_value_column_rows(const Table& v, const Matrix& transition, Table& out, std::int32_t j,
                                std::int32_t first, std::int32_t last);

// The literal form, one entry at a time. Test oracle.
void expected_value_table_literal(const Table& v, const Matrix& transition, Table& out);

}  // namespace growth::egm_labor
