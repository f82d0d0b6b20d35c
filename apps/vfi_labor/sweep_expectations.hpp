// What one sweep reads of the previous sweep's value table, arranged for its
// searches: the discounted expectation of every grid candidate per shock state
// (the same for every current capital), the largest slopes of it between
// consecutive candidates (for the tail bound) and the smallest ones (for the
// certificate of a rising run), and the value and segment slopes
// of every grid row for the interpolation between grid points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth::vfi_labor {

// Candidates per block of slope_block_max.
inline constexpr std::int32_t slope_block = 64;

struct SweepExpectations {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::int32_t slope_blocks = 0;
    // beta * sum over m = 1..nz in order of P(j, m) V(l, m): [(j-1) nk + (l-1)].
    std::vector<double> discounted;
    // With s(l) = (discounted(l+1) - discounted(l)) / (grid(l+1) - grid(l)):
    // the largest s(m) over m = l..nk-1 at [(j-1) nk + (l-1)] (-infinity for
    // l = nk), and over the candidate pairs inside block b of slope_block
    // candidates at [(j-1) slope_blocks + b]. Not a number once any is.
    std::vector<double> slope_suffix;
    std::vector<double> slope_block_max;
    // The smallest s(m) over m = 1..l-1 at [(j-1) nk + (l-1)] (+infinity for
    // l = 1), for the certificate of a rising run (rise_certificate.hpp); not
    // a number once any is.
    std::vector<double> slope_prefix_min;
    // The smallest grid(l+1) - grid(l).
    double least_spacing = 0.0;
    // Row l (1-based): V(l, 1..nz), then the slopes (V(l+1, s) - V(l, s)) /
    // (grid(l+1) - grid(l)) of the segment above it (zero in the last row):
    // [(l-1) 2 nz + ...].
    std::vector<double> rows;
    // Transition matrix by rows: P(j, s) at [(j-1) nz + (s-1)].
    std::vector<double> transition_rows;
};

// For the model's grid and shocks.
SweepExpectations make_sweep_expectations(const Model& model);

// The filling from a value table in pieces that do not depend on one another:
// one per shock state (its slopes need all of its expectations), then one per
// rows_per_piece grid rows. The iteration runs them with other pieces of the
// same sweep in one for_each_piece call.
std::size_t expectation_pieces(const SweepExpectations& e);
void fill_expectation_piece(const Model& model, SweepExpectations& e, const Table& value, std::size_t p);

// Every piece, shared among the threads by for_each_piece.
void fill_sweep_expectations(const Model& model, SweepExpectations& e, const Table& value);

}  // namespace growth::vfi_labor
