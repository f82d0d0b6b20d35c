// What a shock chain implies for log productivity in the long run: its
// stationary distribution, and the mean, standard deviation and first-order
// autocorrelation of z under it, exactly from the chain (no simulation).
#pragma once

#include <cstdint>
#include <vector>

#include "common/shock_chain.hpp"

namespace growth {

struct ChainStatistics {
    std::vector<double> stationary;  // probability of each state, nz
    double mean = 0.0;
    double std = 0.0;              // unconditional standard deviation of z
    double autocorrelation = 0.0;  // corr(z, z') under the stationary distribution
    // The innovation standard deviation of the AR(1) with that variance and
    // autocorrelation: std * sqrt(1 - autocorrelation^2).
    double innovation_std = 0.0;
};

// The stationary distribution: by elimination where every state reaches
// the states below it (every chain of the two methods), otherwise the one
// reached from the middle state (a chain that is not irreducible settles in
// one of its closed classes from there), by iteration; NotConverged
// (common/solver_error.hpp) when that is not found within its cap of steps.
ChainStatistics chain_statistics(const ShockChain& chain);

// The middle state, 1-based: (nz + 1) / 2, the lower of the two middle ones
// when nz is even.
inline std::int32_t middle_state(std::int32_t nz) {
    return (nz + 1) / 2;
}

}  // namespace growth
