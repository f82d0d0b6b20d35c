// The expectation over next period's shock of a table on the capital grid.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth {

// out(i, j) = scale * s, with s = 0 + P(j, 1)*x(i, 1) + ... + P(j, nz)*x(i, nz)
// added in that order, for every grid row i and shock state j: the value each
// solver computes point by point, computed for many rows at once. out must not
// be x.
void expectation_over_shocks(const Table& x, const Matrix& transition, double scale, Table& out);

// The terms of the sums of every state j in order of m, taken once from a
// transition matrix: all of them, and those with a probability that is not 0.
struct ShockTerms {
    std::vector<std::int32_t> all_states;  // for each j: the states m, then -1
    std::vector<double> all_probabilities;
    std::vector<std::int32_t> nonzero_states;
    std::vector<double> nonzero_probabilities;
};
ShockTerms make_shock_terms(const Matrix& transition);

// The same sums for the 0-based rows [first, last) of out alone, with the
// terms of `transition`: the bits of the whole-table call, so that rows can be
// filled piece by piece, on any threads.
void expectation_over_shocks_rows(const Table& x, const ShockTerms& terms, double scale, Table& out, std::int32_t first,
                                  std::int32_t last);

// expectation_over_shocks_rows, which also returns the largest |out(i, j) -
// previous(i, j)| of the rows filled (0 for none, not a number if any is):
// the change of an iteration taken while its rows are in the cache. out must
// not be previous.
double expectation_over_shocks_rows_change(const Table& x, const ShockTerms& terms, double scale, Table& out,
                                           const Table& previous, std::int32_t first, std::int32_t last);

}  // namespace growth
