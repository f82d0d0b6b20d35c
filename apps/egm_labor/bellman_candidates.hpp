// What the Bellman step with labor keeps from one step to the next: for each
// state, a record of the run of candidates its scan evaluated in turn up to the
// first one that did not improve.
//
// The period payoff of choosing grid capital m at grid capital i in shock
// state j depends on (i, j, m) alone, not on the value table. Where a state's
// scan starts, the value rises from one candidate to the next for a long way
// (from index 1 in the first shock state: about half the grid), and every
// candidate there would be computed again by every step. Keeping their payoffs
// would take memory as the square of the grid size; the record keeps instead,
// for each block of record_block candidates of the run, a bound on how much the
// payoff falls from one candidate to the next. A later step's scan, on its own
// value table, then knows from the rise of the continuation values alone that
// every candidate of a block improves on the one before, and computes only the
// payoff it ends the certain part on and those after it.
//
// Records are kept while their bytes stay within a memory budget; a state
// without one has its candidates computed.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/solver_settings.hpp"

namespace growth::egm_labor {

inline constexpr std::int32_t record_block = 8;

struct AscentRecord {
    std::int32_t first = 0;       // the run's first candidate; 0 while there is no record
    std::int32_t last = 0;        // its last; every candidate first .. last has positive consumption
    double largest_payoff = 0.0;  // the largest |payoff| of the run
    // For block b = (m-1)/record_block of the candidates m in first+1 .. last, at
    // b - first/record_block: at least payoff(m-1) - payoff(m) for each m of the
    // block in the run, rounded up to single precision.
    std::vector<float> drop;
    // Number (piece_thread) of the thread that allocated the vector: the C
    // library gives each thread a heap of its own, and blocks of one heap are
    // freed under its lock alone (release_bellman_candidates).
    std::int32_t owner = 0;
};

struct BellmanCandidates {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::size_t budget_bytes = 0;  // a cap on held_bytes
    // Bytes the records' vectors hold, updated by every thread through atomic
    // references; a record is kept only if its bytes fit in what is left.
    std::size_t held_bytes = 0;
    std::vector<AscentRecord> states;  // state (i, j) at (j-1)*nk + (i-1)
    // The grid and the states the records belong to (empty until first use).
    std::vector<double> points;
    std::vector<double> z;
};

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz,
                                          std::int64_t budget_mb = default_payoff_memory_mb);

// Empties the store. In the OpenMP build the threads share the work, one
// piece for the records of each owner (modulo the thread count).
void release_bellman_candidates(BellmanCandidates& store);

// Makes the store belong to this grid and these states: a store filled for
// others is emptied first, so a mismatched store costs time, never results.
void bind_bellman_candidates(BellmanCandidates& store, const double* points, std::int32_t nk,
                             const std::vector<double>& z);

// Builds the record of one state's run from its payoffs in turn. The record
// ends before the first candidate that does not follow the last one, or whose
// payoff or fall is not a finite number.
class AscentRecorder {
public:
    void add(std::int32_t m, double payoff);
    // Keeps the record in `state` if it covers two candidates or more and the
    // budget has room for it.
    void keep(BellmanCandidates& store, AscentRecord& state);

private:
    AscentRecord record_;
    double previous_ = 0.0;
    bool closed_ = false;
};

// The last candidate m >= from - 1 such that the record shows each of from .. m
// to improve strictly on the one before, given the continuation values
// beta * ev[m-1] the scan adds to the payoffs.
std::int32_t certain_rise(const AscentRecord& state, std::int32_t from, const double* ev, double beta);

// Bytes held by the records.
std::size_t stored_payoff_bytes(const BellmanCandidates& store);
// Number of candidates the records cover.
std::size_t stored_candidate_count(const BellmanCandidates& store);

}  // namespace growth::egm_labor
