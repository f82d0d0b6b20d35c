#include "apps/egm_labor/expected_value.hpp"

#include <algorithm>

namespace growth {

// The sums of `rows` consecutive rows from i0 are kept in registers while the
// columns are added.
template <std::int32_t rows>
__attribute__((always_inline)) inline void expected_value_block(const Table& v, const Matrix& transition, Table& out,
                                                                std::int32_t i0) {
    for (std::int32_t j = 1; j <= v.nz; ++j) {
        double acc[rows] = {};
        for (std::int32_t m = 1; m <= v.nz; ++m) {
            const double p = transition(j, m);
            const double* col = v.column(m).data() + i0;
            for (std::int32_t r = 0; r < rows; ++r) acc[r] = acc[r] + p * col[r];
        }
        std::copy(acc, acc + rows, out.column(j).data() + i0);
    }
}

// Four-wide where the processor has it: the same additions and products, lane
// by lane. Blocks of 16 rows, then of 8, 4 and 1 for the rest, so that a short
// range of rows costs little more per row than a long one.
__attribute__((target_clones("avx2", "default"))) void expected_value_rows(const Table& v, const Matrix& transition,
                                                                           Table& out, std::int32_t first,
                                                                           std::int32_t last) {
    std::int32_t i0 = first;
    for (; i0 + 16 <= last; i0 += 16) expected_value_block<16>(v, transition, out, i0);
    if (i0 + 8 <= last) {
        expected_value_block<8>(v, transition, out, i0);
        i0 += 8;
    }
    if (i0 + 4 <= last) {
        expected_value_block<4>(v, transition, out, i0);
        i0 += 4;
    }
    for (; i0 < last; ++i0) expected_value_block<1>(v, transition, out, i0);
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

}  // namespace growth
