// The stationary distribution of a Markov operator: the probability vector x
// with x = step(x), found by the fixed-point iteration x <- step(x) with
// Anderson's acceleration (Walker and Ni's form: each new iterate combines the
// last few steps so that their residuals cancel as far as a least-squares fit
// can make them). On the joint distribution of capital and shock at the
// baseline (capital forgets its start at about 2 % a period) the plain
// iteration needs about 700 steps to the distribution's tolerance, the
// accelerated one 140; more memory than anderson_memory steps did not pay.
//
// Every iterate stays a distribution (negative entries of a combination are
// set to 0 and the rest scaled to sum to 1), and every sum is taken in a fixed
// order, so that the result does not depend on the build.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace growth {

// One step of the operator: `to` (of the size of `from`) receives step(from).
using DistributionStep = std::function<void(std::span<const double> from, std::span<double> to)>;

struct StationarySearch {
    std::int64_t iterations = 0;  // steps taken
    double residual = 0.0;        // sum of |step(x) - x| of the last step
    bool converged = false;
};

// Previous steps the acceleration combines.
inline constexpr int anderson_memory = 5;

// On entry x is a starting distribution, on return the stationary one found
// (step applied to the last iterate, whose residual is at most `tolerance`,
// or the last step taken at max_iterations, or where the residual stopped
// being a number).
StationarySearch find_stationary_distribution(std::vector<double>& x, const DistributionStep& step, double tolerance,
                                              std::int64_t max_iterations);

// The plain iteration x <- step(x), to the same stop: the form the
// accelerated one must agree with (to the tolerance, not the bit).
StationarySearch iterate_stationary_distribution(std::vector<double>& x, const DistributionStep& step,
                                                 double tolerance, std::int64_t max_iterations);

// Throws NotConverged (common/solver_error.hpp) naming `loop`, its steps, its
// last residual and the tolerance when the search did not converge, or
// SolverDiverged when its residual is not a number.
void require_converged(const StationarySearch& search, const std::string& loop, double tolerance);

}  // namespace growth
