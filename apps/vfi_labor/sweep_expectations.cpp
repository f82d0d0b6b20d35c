#include "apps/vfi_labor/sweep_expectations.hpp"

#include <algorithm>

#include "apps/vfi_labor/candidate_payoffs.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"

namespace growth::vfi_labor {

namespace {

// Candidates per piece of the expectations: whole coarse blocks.
constexpr std::int32_t candidates_per_piece = 2 * coarse_block;

}  // namespace

SweepExpectations make_sweep_expectations(std::int32_t nk, const Matrix& transition) {
    SweepExpectations e;
    e.nk = nk;
    e.nz = transition.nz;
    e.fine_blocks = block_count(nk, fine_block);
    e.coarse_blocks = block_count(nk, coarse_block);
    const std::size_t nz = static_cast<std::size_t>(e.nz);
    e.discounted.resize(nz * static_cast<std::size_t>(nk));
    e.fine_max.resize(nz * static_cast<std::size_t>(e.fine_blocks));
    e.coarse_max.resize(nz * static_cast<std::size_t>(e.coarse_blocks));
    e.rows.resize(2 * nz * static_cast<std::size_t>(nk));
    e.transition_rows.resize(nz * nz);
    for (std::int32_t j = 1; j <= e.nz; ++j)
        for (std::int32_t s = 1; s <= e.nz; ++s) e.transition_rows[(j - 1) * nz + (s - 1)] = transition(j, s);
    return e;
}

void fill_sweep_expectations(const Model& model, SweepExpectations& e, const Table& value, const double* grid,
                             const Matrix& transition) {
    const std::int32_t nk = e.nk;
    const std::int32_t nz = e.nz;
    // Pieces of whole candidate blocks of one shock state, so that every
    // block maximum is taken over the same candidates in the same order
    // wherever the piece runs.
    const std::int32_t pieces_per_state = block_count(nk, candidates_per_piece);
    const std::int32_t pieces = nz * pieces_per_state;
    SOLVER_OMP(omp for schedule(dynamic) nowait)
    for (std::int32_t piece = 0; piece < pieces; ++piece) {
        const std::int32_t j = 1 + piece / pieces_per_state;
        const std::int32_t begin = (piece % pieces_per_state) * candidates_per_piece;
        const std::int32_t end = std::min(nk, begin + candidates_per_piece);
        double* d = e.discounted.data() + static_cast<std::size_t>(j - 1) * nk;
        // One running sum per candidate, each over m in increasing order; the
        // loop over candidates runs inside so that independent sums vectorise.
        std::fill(d + begin, d + end, 0.0);
        for (std::int32_t m = 1; m <= nz; ++m) {
            const double p = transition(j, m);
            const double* v = value.column(m).data();
            for (std::int32_t l = begin; l < end; ++l) d[l] = d[l] + p * v[l];
        }
        const double beta = model.calibration.beta;
        for (std::int32_t l = begin; l < end; ++l) d[l] = beta * d[l];

        block_maxima(d + begin, end - begin, fine_block,
                     e.fine_max.data() + static_cast<std::size_t>(j - 1) * e.fine_blocks + begin / fine_block);
        block_maxima(d + begin, end - begin, coarse_block,
                     e.coarse_max.data() + static_cast<std::size_t>(j - 1) * e.coarse_blocks + begin / coarse_block);
    }

    SOLVER_OMP(omp for schedule(dynamic, rows_per_piece) nowait)
    for (std::int32_t l = 1; l <= nk; ++l) {
        double* row = e.rows.data() + static_cast<std::size_t>(l - 1) * 2 * nz;
        for (std::int32_t s = 1; s <= nz; ++s) row[s - 1] = value(l, s);
        if (l < nk) {
            const double width = grid[l] - grid[l - 1];
            for (std::int32_t s = 1; s <= nz; ++s) row[nz + s - 1] = (value(l + 1, s) - value(l, s)) / width;
        } else {
            for (std::int32_t s = 1; s <= nz; ++s) row[nz + s - 1] = 0.0;
        }
    }
}

}  // namespace growth::vfi_labor
