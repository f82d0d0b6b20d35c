// Period payoffs of the grid candidates of the Bellman step with labor.
//
// The labor, the consumption and the scaled utility of choosing grid capital m
// at grid capital i in shock state j depend on (i, j, m) alone, not on the value
// table, so every Bellman step of a run would compute them again. They are kept
// here from the first step that reaches them to the end of the solve. Only the
// candidates a scan can reach are kept: from the first candidate a scan of the
// state started at up to the first candidate with non-positive consumption.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace growth {

struct CandidatePayoffs {
    std::int32_t first = 0;      // 1-based index of payoff[0]; 0 while nothing is stored
    std::int32_t stop = 0;       // first candidate at or after `first` with non-positive consumption, or nk+1
    std::vector<double> payoff;  // candidates first .. stop-1
};

struct BellmanCandidates {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::vector<CandidatePayoffs> states;  // state (i, j) at (j-1)*nk + (i-1)
};

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz);

// What one candidate gives: labor from the intratemporal condition, consumption
// and the scaled utility (1-beta)*u(c, l), the power 1-tau = -1 as a reciprocal.
struct CandidatePayoff {
    double labor;
    double consumption;
    double payoff;  // only meaningful when consumption > 0
};
CandidatePayoff candidate_payoff(double k_next, double k, double z);

// The payoffs a scan of state (i, j) starting at candidate `first` meets, in
// order, up to (not including) the first candidate with non-positive
// consumption. Stored payoffs are reused; new ones are stored when they extend
// the stored run without a gap. A scan that starts past the stored run's
// infeasible end gets its payoffs computed into `scratch`, not stored.
std::span<const double> reachable_payoffs(BellmanCandidates& store, std::int32_t i, std::int32_t j,
                                          std::int32_t first, const double* points, double z,
                                          std::vector<double>& scratch);

// Bytes held by the stored payoffs.
std::size_t stored_payoff_bytes(const BellmanCandidates& store);

}  // namespace growth
