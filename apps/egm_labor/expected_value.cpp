#include "apps/egm_labor/expected_value.hpp"

#include <algorithm>

namespace growth {

void expected_value_table(const Table& v, const Matrix& transition, Table& out) {
    const std::int32_t nk = v.nk;
    const std::int32_t nz = v.nz;
    for (std::int32_t j = 1; j <= nz; ++j) {
        double* acc = out.column(j).data();
        std::fill(acc, acc + nk, 0.0);
        for (std::int32_t m = 1; m <= nz; ++m) {
            const double p = transition(j, m);
            const double* col = v.column(m).data();
            for (std::int32_t i = 0; i < nk; ++i) acc[i] = acc[i] + p * col[i];
        }
    }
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
