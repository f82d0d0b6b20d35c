#include "common/shock_mixing.hpp"

#include <algorithm>

#include "common/avx2_clones.hpp"
#include "common/double_lanes.hpp"

namespace growth {

void mix_shocks_literal(const Matrix& transition, const double* moved, double* out, std::int32_t nk) {
    const std::int32_t nz = transition.nz;
    const auto rows = static_cast<std::size_t>(nk);
    for (std::int32_t m = 1; m <= nz; ++m)
        for (std::size_t i = 0; i < rows; ++i) {
            double s = 0.0;
            for (std::int32_t j = 1; j <= nz; ++j)
                s = s + transition(j, m) * moved[static_cast<std::size_t>(j - 1) * rows + i];
            out[static_cast<std::size_t>(m - 1) * rows + i] = s;
        }
}

namespace {

// The states and capital points of one block: three states (twelve sums of
// four lanes held in registers, against one load of a capital point's four
// masses for every three of them) measured fastest of the shapes tried.
constexpr std::int32_t block_states = 3;
constexpr std::size_t block_points = 16;

// States m0 .. m0+2 at the capital points i0 .. i0+15: each lane is one (i, m)
// sum, its terms added over j in order as the literal form adds them.
__attribute__((always_inline)) inline void mix_block(const Matrix& transition, const double* moved, double* out,
                                                     std::size_t rows, std::int32_t m0, std::size_t i0) {
    constexpr std::size_t vectors = block_points / 4;
    Double4 s[block_states][vectors] = {};
    for (std::int32_t j = 1; j <= transition.nz; ++j) {
        const double* column = moved + static_cast<std::size_t>(j - 1) * rows + i0;
        Double4 x[vectors];
        for (std::size_t r = 0; r < vectors; ++r) x[r] = load4(column + 4 * r);
        for (std::int32_t q = 0; q < block_states; ++q) {
            const Double4 p = Double4{} + transition(j, m0 + q);
            for (std::size_t r = 0; r < vectors; ++r) s[q][r] = s[q][r] + p * x[r];
        }
    }
    for (std::int32_t q = 0; q < block_states; ++q) {
        double* o = out + static_cast<std::size_t>(m0 + q - 1) * rows + i0;
        for (std::size_t r = 0; r < vectors; ++r) store4(o + 4 * r, s[q][r]);
    }
}

// The sum of one (i, m) in the literal order.
inline double mix_one(const Matrix& transition, const double* moved, std::size_t rows, std::int32_t m, std::size_t i) {
    double s = 0.0;
    for (std::int32_t j = 1; j <= transition.nz; ++j)
        s = s + transition(j, m) * moved[static_cast<std::size_t>(j - 1) * rows + i];
    return s;
}

}  // namespace

SOLVER_AVX2_CLONES void mix_shocks(const Matrix& transition, const double* moved, double* out, std::int32_t nk,
                                   RowRange range) {
    const std::int32_t nz = transition.nz;
    const auto rows = static_cast<std::size_t>(nk);
    const auto first = static_cast<std::size_t>(range.first);
    const auto end = static_cast<std::size_t>(range.end);
    const std::size_t whole = first + (end - first) / block_points * block_points;
    std::int32_t m0 = 1;
    for (; m0 + block_states - 1 <= nz; m0 += block_states)
        for (std::size_t i0 = first; i0 < whole; i0 += block_points) mix_block(transition, moved, out, rows, m0, i0);
    for (std::int32_t m = 1; m <= nz; ++m) {
        double* column = out + static_cast<std::size_t>(m - 1) * rows;
        std::fill(column, column + first, 0.0);
        std::fill(column + end, column + rows, 0.0);
        for (std::size_t i = m < m0 ? whole : first; i < end; ++i) column[i] = mix_one(transition, moved, rows, m, i);
    }
}

}  // namespace growth
