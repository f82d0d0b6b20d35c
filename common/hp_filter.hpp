// The Hodrick-Prescott filter: the trend tau of a series x minimises
// sum (x_t - tau_t)^2 + lambda sum (tau_(t+1) - 2 tau_t + tau_(t-1))^2, that is
// (I + lambda K'K) tau = x with K the second-difference matrix; the cycle is
// x - tau. The matrix is symmetric, positive definite and pentadiagonal, so it
// is factored once (L D L', in O(T)) and then solved for each series.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace growth {

// The factors of I + lambda K'K for series of `length` values.
struct HpFactors {
    std::size_t length = 0;
    std::vector<double> d;       // the diagonal of D
    std::vector<double> first;   // L's first subdiagonal: L(t+1, t)
    std::vector<double> second;  // L's second subdiagonal: L(t+2, t)
};

HpFactors hp_factors(std::size_t length, double lambda);

// The cycle x - tau of x (of the factors' length). A series of fewer than 3
// values has no second difference: its trend is itself, its cycle 0.
std::vector<double> hp_cycle(const HpFactors& factors, std::span<const double> x);

}  // namespace growth
