#include "apps/egm_labor/expected_value.hpp"

#include <algorithm>

namespace growth {

// Rows a block of sums kept in registers while the columns are added.
constexpr std::int32_t block_rows = 16;

// Four-wide where the processor has it: the same additions and products, lane
// by lane.
__attribute__((target_clones("avx2", "default"))) void expected_value_rows(const Table& v, const Matrix& transition,
                                                                           Table& out, std::int32_t first,
                                                                           std::int32_t last) {
    const std::int32_t nz = v.nz;
    std::int32_t i0 = first;
    for (; i0 + block_rows <= last; i0 += block_rows) {
        for (std::int32_t j = 1; j <= nz; ++j) {
            double acc[block_rows] = {};
            for (std::int32_t m = 1; m <= nz; ++m) {
                const double p = transition(j, m);
                const double* col = v.column(m).data() + i0;
                for (std::int32_t r = 0; r < block_rows; ++r) acc[r] = acc[r] + p * col[r];
            }
            std::copy(acc, acc + block_rows, out.column(j).data() + i0);
        }
    }
    for (std::int32_t j = 1; j <= nz; ++j) {
        double* acc = out.column(j).data();
        std::fill(acc + i0, acc + last, 0.0);
        for (std::int32_t m = 1; m <= nz; ++m) {
            const double p = transition(j, m);
            const double* col = v.column(m).data();
            for (std::int32_t i = i0; i < last; ++i) acc[i] = acc[i] + p * col[i];
        }
    }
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
