// Tauchen discretisation of the AR(1) log productivity.
#pragma once

#include <cstdint>
#include <vector>

#include "common/record_layout.hpp"
#include "common/table.hpp"

namespace growth {

struct ShockChain {
    Matrix transition;      // (j, m): probability of moving from state j to m
    Matrix transition_cdf;  // (j, m): transition(j, 1) + ... + transition(j, m)
    std::vector<double> z;  // z_1 .. z_n (z[0] is z_1)
};

// The three arrays in the order the drivers create them.
ShockChain make_shock_chain(std::int32_t n);

// Fills the chain only (no files).
void compute_shock_chain(std::vector<double>& z, Matrix& transition, Matrix& transition_cdf, double rho,
                         double sigma, std::int32_t n, double width);

// transition_cdf(j, m) = transition(j, 1) + ... + transition(j, m), added left
// to right, for every row j (the cumulative rows the simulated paths draw from).
void cumulate_rows(const Matrix& transition, Matrix& transition_cdf);

// Writes Tauchen.txt and transition.txt of a computed chain (transition.txt
// under transition_layout: "41F20.10" or "9F20.10" by program). Prints nothing.
void write_shock_chain(const ShockChain& chain, double rho, double sigma, const RecordLayout& transition_layout);

}  // namespace growth
