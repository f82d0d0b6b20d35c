#include "apps/egm_labor/expected_value.hpp"

#include "common/avx2_clones.hpp"

#include <algorithm>

namespace growth::egm_labor {

// The sums of `rows` consecutive rows of column j from i0 are kept in
// registers while the columns of v are added.
template <std::int32_t rows>
__attribute__((always_inline)) inline void expected_value_block(const Table& v, const Matrix& transition, Table& out,
                                                                std::int32_t j, std::int32_t i0) {
    double acc[rows] = {};
    for (std::int32_t m = 1; m <= v.nz; ++m) {
        const double p = transition(j, m);
        const double* col = v.column(m).data() + i0;
        for (std::int32_t r = 0; r < rows; ++r) acc[r] = acc[r] + p * col[r];
    }
    std::copy(acc, acc + rows, out.column(j).data() + i0);
}

// Blocks of 16 rows, then of 8, 4 and 1 for the rest, so that a short range of
// rows costs little more per row than a long one; each block of rows for the
// columns [first_column, last_column] of out while it is in the cache.
__attribute__((always_inline)) inline void expected_value_blocks(const Table& v, const Matrix& transition, Table& out,
                                                                 std::int32_t first_column, std::int32_t last_column,
                                                                 std::int32_t first, std::int32_t last) {
    std::int32_t i0 = first;
    for (; i0 + 16 <= last; i0 += 16)
        for (std::int32_t j = first_column; j <= last_column; ++j) expected_value_block<16>(v, transition, out, j, i0);
    if (i0 + 8 <= last) {
        for (std::int32_t j = first_column; j <= last_column; ++j) expected_value_block<8>(v, transition, out, j, i0);
        i0 += 8;
    }
    if (i0 + 4 <= last) {
        for (std::int32_t j = first_column; j <= last_column; ++j) expected_value_block<4>(v, transition, out, j, i0);
        i0 += 4;
    }
    for (; i0 < last; ++i0)
        for (std::int32_t j = first_column; j <= last_column; ++j) expected_value_block<1>(v, transition, out, j, i0);
}

// Four-wide where the processor has it: the same additions and products, lane
// by lane.
SOLVER_AVX2_CLONES void expected_value_rows(const Table& v, const Matrix& transition,
                                                                           Table& out, std::int32_t first,
                                                                           std::int32_t last) {
    expected_value_blocks(v, transition, out, 1, v.nz, first, last);
}

SOLVER_AVX2_CLONES void expected_value_column_rows(const Table& v,
                                                                                  const Matrix& transition, Table& out,
                                                                                  std::int32_t j, std::int32_t first,
                                                                                  std::int32_t last) {
    expected_value_blocks(v, transition, out, j, j, first, last);
}

void expected_value_table(const Table& v, const Matrix& transition, Table& out) {
    expected_value_rows(v, transition, out, 0, v.nk);
}

void expected_value_table_literal(const Table& v, const Matrix& transition, Table& out) {
    for (std::int32_t i = 1; i <= v.nk; ++i) {
        for (std::int32_t j = 1; j <= v.nz; ++j) {
            double sum = 0.0;
            for (std::int32_t m = 1; m <= v.nz; ++m) sum = sum + transition(j, m) * v(i, m);
            out(i, j) = sum;
        }
    }
}

}  // namespace growth::egm_labor
