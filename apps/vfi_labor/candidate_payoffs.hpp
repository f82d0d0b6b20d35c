// The period payoff of every grid candidate a search can reach, computed once
// per run. Labor, consumption and payoff of candidate l at (k_i, z_j) do not
// depend on the value table, so no sweep needs to solve them again.
#pragma once

#include "common/model.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "labor/labor_choice.hpp"

namespace growth::vfi_labor {

// Candidates per block whose largest payoff is kept, in two sizes: a search
// can pass over a whole block whose largest payoff plus largest continuation
// cannot beat its best. Coarse blocks are whole numbers of fine ones.
inline constexpr std::int32_t fine_block = 4;
inline constexpr std::int32_t coarse_block = 64;

inline std::int32_t block_count(std::int32_t n, std::int32_t size) {
    return (n + size - 1) / size;
}

// Largest of values[0..n) by blocks of `size`; not-a-number values are passed
// over (they never beat a best value), an all-not-a-number block gets -inf.
void block_maxima(const double* values, std::int32_t n, std::int32_t size, double* out);

struct CandidatePayoffs {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    // Per point p = (i-1) nz + (j-1): candidates 1..feasible[p] have positive
    // consumption and candidate feasible[p]+1 (if <= nk) is the first without.
    std::vector<std::int32_t> feasible;
    std::vector<std::size_t> first;         // payoff of candidate l: payoff[first[p] + l - 1]
    std::vector<std::size_t> first_fine;    // largest payoff of fine block b (0-based): fine_max[first_fine[p] + b]
    std::vector<std::size_t> first_coarse;  // and of coarse block b: coarse_max[first_coarse[p] + b]
    // Room for every candidate of every point; capital point i owns the slice
    // starting at (i-1) nz nk and fills it from its start, so memory that is
    // never written (the infeasible candidates) is never touched.
    std::unique_ptr<double[]> payoff;
    std::unique_ptr<double[]> fine_max;
    std::unique_ptr<double[]> coarse_max;
    std::vector<LaborCondition> condition;  // labor condition of each point

    std::int32_t point(std::int32_t i, std::int32_t j) const { return (i - 1) * nz + (j - 1); }
};

CandidatePayoffs build_candidate_payoffs(const Model& model, const double* grid, std::int32_t nk,
                                         const std::vector<double>& z);

}  // namespace growth::vfi_labor
