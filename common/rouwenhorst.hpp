// Rouwenhorst's discretisation of the AR(1) log productivity z' = rho z + e,
// e ~ N(0, sigma^2): n evenly spaced states on +-sqrt(n-1) sigma_z, sigma_z =
// sigma / sqrt(1 - rho^2), and p = q = (1 + rho) / 2. Unlike Tauchen's, the
// chain has the process's unconditional variance sigma_z^2 and first-order
// autocorrelation rho exactly, at any rho and n.
#pragma once

#include <cstdint>
#include <vector>

#include "common/table.hpp"

namespace growth {

// Fills z (n states), transition and transition_cdf (n x n, cumulated left to
// right as Tauchen's are). n >= 2.
void compute_rouwenhorst_chain(std::vector<double>& z, Matrix& transition, Matrix& transition_cdf, double rho,
                               double sigma, std::int32_t n);

// The probabilities of 0..m successes in m trials of probability p, each
// formed by ratios from the most likely count and normalised, so that neither
// tail underflows a neighbour of the mode (entries far in a tail may be 0).
std::vector<double> binomial_probabilities(std::int32_t m, double p);

}  // namespace growth
