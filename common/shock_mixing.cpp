#include "common/shock_mixing.hpp"

#include <algorithm>
#include <vector>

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

// The states and capital points of a block: three states and twelve points
// (nine sums of four lanes held in registers, against one load of a capital
// point's four masses for every three of them) measured fastest of the shapes
// tried. The states and points left over take narrower blocks of the same
// form (left to one sum at a time they took a sixth of the time at 41 states).
constexpr std::int32_t block_states = 3;
constexpr std::size_t block_vectors = 3;

// A block's states and the origins j of their sums: from the first to the last
// whose probability of reaching one of the states is not 0. (Tauchen's chain
// at 41 states cannot reach the far states in one period: 260 of its 1681
// probabilities are 0.) A term left out is 0 times a finite mass, a zero, and
// a sum that starts at +0 is the same with or without zeros added to it.
struct StateBlock {
    std::int32_t m0 = 1;
    std::int32_t j_first = 1;
    std::int32_t j_last = 0;
    // P(j, m0 + q) four times over at [4 ((j - 1) block_states + q)]: each a
    // load, instead of an addition and a broadcast at its use.
    std::vector<double> lanes;
};

// States m0 .. m0+states-1 at the capital points i0 .. i0+4*vectors-1: each
// lane is one (i, m) sum, its terms added over j in order as the literal form
// adds them.
template <std::int32_t states, std::size_t vectors>
__attribute__((always_inline)) inline void mix_block(const Matrix& transition, const double* moved, double* out,
                                                     std::size_t rows, const StateBlock& block, std::size_t i0) {
    Double4 s[states][vectors] = {};
    for (std::int32_t j = block.j_first; j <= block.j_last; ++j) {
        const double* column = moved + static_cast<std::size_t>(j - 1) * rows + i0;
        Double4 x[vectors];
        for (std::size_t r = 0; r < vectors; ++r) x[r] = load4(column + 4 * r);
        for (std::int32_t q = 0; q < states; ++q) {
            const Double4 p = load4(block.lanes.data() + 4 * (static_cast<std::size_t>(j - 1) * block_states + q));
            for (std::size_t r = 0; r < vectors; ++r) s[q][r] = s[q][r] + p * x[r];
        }
    }
    for (std::int32_t q = 0; q < states; ++q) {
        double* o = out + static_cast<std::size_t>(block.m0 + q - 1) * rows + i0;
        for (std::size_t r = 0; r < vectors; ++r) store4(o + 4 * r, s[q][r]);
    }
}

// The sum of one (i, m) in the literal order, over the block's origins.
inline double mix_one(const Matrix& transition, const double* moved, std::size_t rows, const StateBlock& block,
                      std::int32_t m, std::size_t i) {
    double s = 0.0;
    for (std::int32_t j = block.j_first; j <= block.j_last; ++j)
        s = s + transition(j, m) * moved[static_cast<std::size_t>(j - 1) * rows + i];
    return s;
}

// Every block's states at the capital points i0 .. i0+4*vectors-1, the
// blocks of states innermost: the masses of those points in every state (at
// 41 states and twelve points 4 KB) stay in the nearest cache while each
// block of states reads them, where a pass over all points for each block
// read them all again from farther away.
template <std::size_t vectors>
__attribute__((always_inline)) inline void mix_points(const Matrix& transition, const double* moved, double* out,
                                                      std::size_t rows, const std::vector<StateBlock>& blocks,
                                                      std::size_t i0) {
    for (const StateBlock& block : blocks) {
        const std::int32_t states = std::min(block_states, transition.nz - block.m0 + 1);
        if (states == block_states) mix_block<block_states, vectors>(transition, moved, out, rows, block, i0);
        if (states == 2) mix_block<2, vectors>(transition, moved, out, rows, block, i0);
        if (states == 1) mix_block<1, vectors>(transition, moved, out, rows, block, i0);
    }
}

StateBlock state_block(const Matrix& transition, std::int32_t m0, std::int32_t states) {
    StateBlock block{m0, transition.nz + 1, 0, std::vector<double>(4 * static_cast<std::size_t>(transition.nz) * block_states)};
    for (std::int32_t j = 1; j <= transition.nz; ++j)
        for (std::int32_t q = 0; q < states; ++q)
            std::fill_n(block.lanes.data() + 4 * (static_cast<std::size_t>(j - 1) * block_states + q), 4,
                        transition(j, m0 + q));
    for (std::int32_t j = 1; j <= transition.nz; ++j)
        for (std::int32_t m = m0; m < m0 + states; ++m)
            if (transition(j, m) != 0.0) {
                block.j_first = std::min(block.j_first, j);
                block.j_last = j;
            }
    return block;
}

// Whether the masses of column j (0-based) at the points [first, end) are all
// finite: x - x is 0 for a finite x and not a number otherwise.
SOLVER_AVX2_CLONES bool finite_masses(const double* moved, std::size_t rows, std::int32_t j, std::size_t first,
                                      std::size_t end) {
    const double* column = moved + static_cast<std::size_t>(j) * rows;
    Double4 bad = {};
    std::size_t i = first;
    for (; i + 4 <= end; i += 4) {
        const Double4 x = load4(column + i);
        bad = bad + (x - x);
    }
    double rest = lanes_sum(bad);
    for (; i < end; ++i) rest = rest + (column[i] - column[i]);
    return rest == 0.0;
}

}  // namespace

SOLVER_AVX2_CLONES void mix_shocks(const Matrix& transition, const double* moved, double* out, std::int32_t nk,
                                   RowRange range) {
    const std::int32_t nz = transition.nz;
    const auto rows = static_cast<std::size_t>(nk);
    const auto first = static_cast<std::size_t>(range.first);
    const auto end = static_cast<std::size_t>(range.end);
    // The blocks of states, each its origins. Zero terms are left out only
    // where the masses they multiply are finite: 0 times an infinite or
    // not-a-number mass is not a number, which the literal sum carries.
    std::vector<StateBlock> blocks;
    for (std::int32_t m0 = 1; m0 <= nz; m0 += block_states)
        blocks.push_back(state_block(transition, m0, std::min(block_states, nz - m0 + 1)));
    bool finite = true;
    for (std::int32_t j = 1; j <= nz && finite; ++j) {
        const bool left_out = std::any_of(blocks.begin(), blocks.end(),
                                          [j](const StateBlock& b) { return j < b.j_first || j > b.j_last; });
        if (left_out) finite = finite_masses(moved, rows, j - 1, first, end);
    }
    if (!finite)
        for (StateBlock& block : blocks) block.j_first = 1, block.j_last = nz;
    // Twelve points at a time, then four, then one.
    std::size_t i = first;
    for (; i + 4 * block_vectors <= end; i += 4 * block_vectors)
        mix_points<block_vectors>(transition, moved, out, rows, blocks, i);
    for (; i + 4 <= end; i += 4) mix_points<1>(transition, moved, out, rows, blocks, i);
    for (; i < end; ++i)
        for (const StateBlock& block : blocks)
            for (std::int32_t m = block.m0; m < std::min(block.m0 + block_states, nz + 1); ++m)
                out[static_cast<std::size_t>(m - 1) * rows + i] = mix_one(transition, moved, rows, block, m, i);
    for (std::int32_t m = 1; m <= nz; ++m) {
        double* column = out + static_cast<std::size_t>(m - 1) * rows;
        std::fill(column, column + first, 0.0);
        std::fill(column + end, column + rows, 0.0);
    }
}

}  // namespace growth
