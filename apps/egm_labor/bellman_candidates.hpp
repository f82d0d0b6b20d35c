// Period payoffs of the grid candidates of the Bellman step with labor.
//
// The labor, the consumption and the scaled utility of choosing grid capital m
// at grid capital i in shock state j depend on (i, j, m) alone, not on the value
// table, so every Bellman step of a run would compute them again. They are kept
// here from the first step that needs them to the end of the solve, for the
// candidates a scan evaluates up to a short band past the first one that does
// not improve (the stretch the next step's scan evaluates again), and only
// while the store stays within its memory budget: beyond it, or far past that
// band, a candidate is computed where the scan meets it and not kept. Without
// that bound the store would grow as the square of the grid size.
#pragma once

#include "common/model.hpp"
#include "labor/labor_choice.hpp"

#include <cstdint>
#include <vector>

namespace growth::egm_labor {

// The stored candidates of one state: a run of indices first .. first+size-1.
struct CandidatePayoffs {
    std::int32_t first = 0;  // 1-based index of payoff[0]; 0 while nothing is stored
    // The scaled utility (always <= 0 where consumption is positive); NaN where
    // consumption is not positive; +infinity where not computed yet.
    std::vector<double> payoff;
    // 1 where the labor converged inside its bounds, so that the payoff is the
    // best utility with any labor at that next-period capital.
    std::vector<std::uint8_t> interior;
    // Team rank of the thread that last allocated the vectors: the C library
    // gives each thread a heap of its own, and a thread frees blocks of its own
    // heap without waiting for another thread's lock.
    std::int32_t owner = 0;
};

struct BellmanCandidates {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::size_t budget_bytes = 0;  // a cap on held_bytes
    // Bytes the states' vectors hold (their capacities), updated by every
    // thread through atomic references. Threads that check the budget at the
    // same moment may each still grow one state: the cap is exceeded by at
    // most a state's growth per thread.
    std::size_t held_bytes = 0;
    std::vector<CandidatePayoffs> states;  // state (i, j) at (j-1)*nk + (i-1)
    // The grid and the states the stored payoffs belong to (empty until first use).
    std::vector<double> points;
    std::vector<double> z;
};

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz,
                                          std::int64_t budget_mb = default_payoff_memory_mb);

// Empties the store. In the OpenMP build the threads share the work, each
// freeing the states whose owner it is (owner modulo the team's size): the
// store holds two vectors per state, tens of thousands in all, and freeing them
// on one thread takes about as long as a Bellman step on all of them.
void release_bellman_candidates(BellmanCandidates& store);

// Makes the store belong to this grid and these states: a store filled for
// others is emptied first, so a mismatched store costs time, never results.
void bind_bellman_candidates(BellmanCandidates& store, const double* points, std::int32_t nk,
                             const std::vector<double>& z);

// What one candidate gives: labor from the intratemporal condition, consumption
// and the scaled utility (1-beta)*u(c, l), the power 1-tau = -1 as a reciprocal.
struct CandidatePayoff {
    double labor;
    double consumption;
    double payoff;  // only meaningful when consumption > 0
};
CandidatePayoff candidate_payoff(const Model& model, double k_next, double k, double z);

// Whether the labor solver ended on its convergence test, not on its bounds.
bool labor_is_interior(double labor);

struct StoredCandidate {
    bool feasible;  // consumption > 0
    double payoff;
    bool interior;
};

// Whether candidate m of the state has been computed.
inline bool is_stored(const CandidatePayoffs& state, std::int32_t m) {
    const std::int32_t q = m - state.first;
    return state.first > 0 && q >= 0 && q < static_cast<std::int32_t>(state.payoff.size()) &&
           !(state.payoff[static_cast<std::size_t>(q)] > 0.0);
}

// The candidates of one state (i, j) as a scan asks for them: from the store,
// or computed, and then stored if the index is at most the scan's keep_until
// and the budget has room. What every candidate of the state shares (the
// labor condition's terms of k and z) is formed once.
class StateCandidates {
public:
    StateCandidates(const Model& model, BellmanCandidates& store, CandidatePayoffs& state, const double* points,
                    std::int32_t nk, double k, double z);

    // Candidate m, computed alone if it has to be.
    StoredCandidate at(std::int32_t m, std::int32_t keep_until);
    // Candidate m where the scan will go on to m+1, m+2, ...: if m has to be
    // computed, so are the next ones that are not stored, up to labor_lanes in
    // all, their labor solves side by side. Those the scan does not reach
    // cost time but change nothing.
    StoredCandidate in_run(std::int32_t m, std::int32_t keep_until);

private:
    StoredCandidate keep(std::int32_t m, std::int32_t keep_until, const StoredCandidate& c);

    const Model& model_;
    BellmanCandidates& store_;
    CandidatePayoffs& state_;
    const double* points_;
    std::int32_t nk_;
    LaborCondition condition_;
    // Candidates computed ahead and not stored: ahead_[r] is candidate ahead_index_[r].
    static constexpr int lanes = labor_lanes;
    std::int32_t ahead_index_[lanes] = {};
    StoredCandidate ahead_[lanes] = {};
    int ahead_count_ = 0;
};

// Frees the unused capacity of a state's vectors once its scan has ended.
void trim_state(BellmanCandidates& store, CandidatePayoffs& state);

// Bytes held by the stored payoffs.
std::size_t stored_payoff_bytes(const BellmanCandidates& store);
// Number of candidates computed so far.
std::size_t stored_candidate_count(const BellmanCandidates& store);

}  // namespace growth::egm_labor
