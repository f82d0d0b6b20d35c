// The shock's move of a distribution over capital and shock: the mass at
// capital point i in state j goes to state m with probability P(j, m),
// capital unchanged. The most costly part of a step of the distribution
// (nk nz^2 products).
#pragma once

#include <cstdint>

#include "common/capital_lottery.hpp"
#include "common/table.hpp"

namespace growth {

// out(i, m) = s with s = 0 + P(1, m) moved(i, 1) + ... + P(nz, m) moved(i, nz),
// added in that order, for every capital point i and state m; moved and out
// are nk x nz by columns and must not overlap. The literal form: test oracle.
void mix_shocks_literal(const Matrix& transition, const double* moved, double* out, std::int32_t nk);

// The same sums, the same bits: three states and twelve capital points at a
// time, each sum still taken over j in order and without the terms of
// probability 0 where the masses they would multiply are finite; rows of
// `moved` outside `rows` must be 0 (of either sign) in every state, and their
// sums, which are +0 whatever the signs of the zeros, are not taken.
void mix_shocks(const Matrix& transition, const double* moved, double* out, std::int32_t nk, RowRange rows);

}  // namespace growth
