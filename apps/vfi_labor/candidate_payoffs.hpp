// The period payoffs of the grid candidates the searches read, kept per
// (capital, shock) point as one run of consecutive candidates (a band) from
// the point's start index upward. Labor, consumption and payoff of candidate l
// at (k_i, z_j) do not depend on the value table and are pure functions of the
// point and the candidate, so a candidate outside the band is solved when a
// search first asks for it (the band grows to cover it) and a band whose search
// moved away is let go: solving again gives the same bits. The searches read
// the candidates from their start index (or from where a certificate lets them
// begin, rise_certificate.hpp) to just past the policy, and pass over the rest
// by a bound (tail_bound.hpp), so what is kept grows with the grid rather than
// with its square.
#pragma once

#include "common/model.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "apps/vfi_labor/tail_bound.hpp"
#include "labor/labor_choice.hpp"

namespace growth::vfi_labor {

// Payoffs are kept in chunks of chunk_candidates consecutive candidates, all
// of one size, taken from and given back to a pool per capital point (whose
// searches one thread runs at a time): bands that grow and shrink through the
// iteration then leave no holes of odd sizes in the heap.
inline constexpr std::int32_t chunk_candidates = 8;
// Chunks a long run of a search fetches ahead of the one it reads.
inline constexpr std::size_t prefetch_distance = 12;

class ChunkPool {
  public:
    double* take();
    void give(double* chunk) { spare_.push_back(chunk); }
    std::size_t chunks() const { return slabs_.size() * slab_chunks; }

  private:
    static constexpr std::int32_t slab_chunks = 16;
    std::vector<std::unique_ptr<double[]>> slabs_;
    std::vector<double*> spare_;
    std::int32_t used_in_last_ = slab_chunks;
};

struct PointBand {
    std::int32_t last_start = 0;  // start index of the point's previous search
    bool settled = false;         // whether the current search starts where the previous one did
    bool clipped_feasible = false;  // whether every candidate below the Newton entry has positive consumption
    std::int32_t base = 1;        // candidate of chunks[0][0]
    std::int32_t lo = 1;          // first candidate stored
    std::int32_t end = 1;         // one past the last candidate stored
    std::int32_t infeasible = 0;  // first candidate >= lo without positive consumption (0: none met yet)
    std::int32_t rise_hint = 0;   // the grid choice of the point's previous search (0: none)
    std::int32_t newton_entry = 0;  // rise_certificate.hpp's (0: not yet found)
    std::vector<double*> chunks;  // candidates lo .. end-1 stored, each with positive consumption
    TailAnchor anchor;            // the last anchor of the point's tail bound
};

// What a point's rise certificates keep, apart from its band (read far less
// often): the last anchor at a run's end and the clipped anchor at the Newton
// entry (index 0: none).
struct RiseAnchors {
    TailAnchor rise;
    TailAnchor clipped_at_entry;
};

// Payoffs of candidates beyond the end of a band that may not grow, for the
// search under way at one point: one per thread.
struct BandOverflow {
    std::int32_t point = -1;
    std::int32_t lo = 0;          // candidate of payoff[0]
    std::int32_t infeasible = 0;  // as in PointBand
    std::vector<double> payoff;
};

struct CandidatePayoffs {
    const Model* model = nullptr;
    const double* grid = nullptr;  // the model's
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::vector<LaborCondition> condition;  // labor condition of each point
    std::vector<PointBand> band;            // of each point
    std::vector<RiseAnchors> rise;          // of each point
    std::vector<ChunkPool> pool;            // of each capital point

    std::int32_t point(std::int32_t i, std::int32_t j) const { return (i - 1) * nz + (j - 1); }

    // Readies point p's band for a search from candidate `start`: later asks
    // are for candidates from start upward, in the order the search meets them.
    void focus(std::int32_t p, std::int32_t start);

    // The payoff of candidate l of point p's search into `out`; false when the
    // band meets, at l or before it (from the focus on), a candidate without
    // positive consumption, where the search ends. While a point's start index
    // still moves from sweep to sweep (early in the iteration, when the
    // searches' runs are long and never read again), its band keeps at most
    // short_band candidates and the rest go through `overflow`.
    bool payoff(std::int32_t p, std::int32_t l, double& out, BandOverflow& overflow) {
        const PointBand& b = band[static_cast<std::size_t>(p)];
        if (l >= b.lo && l < b.end) {
            const std::int32_t offset = l - b.base;
            out = b.chunks[static_cast<std::size_t>(offset / chunk_candidates)][offset % chunk_candidates];
            return true;
        }
        return payoff_beyond(p, l, out, overflow);
    }

    // The payoffs of candidates l, l+1, ... that the band holds side by side
    // in memory: a pointer to candidate l's and their number in `count` (0 if
    // the band does not hold l). Long runs of a search read them so.
    const double* stored_run(std::int32_t p, std::int32_t l, std::int32_t& count) const {
        const PointBand& b = band[static_cast<std::size_t>(p)];
        if (l < b.lo || l >= b.end) {
            count = 0;
            return nullptr;
        }
        const std::int32_t offset = l - b.base;
        const std::int32_t in_chunk = offset % chunk_candidates;
        const std::size_t chunk = static_cast<std::size_t>(offset / chunk_candidates);
        // Chunks lie wherever the pool had room: the next ones are fetched
        // ahead of the run, which would otherwise wait for each.
        if (chunk + prefetch_distance < b.chunks.size()) __builtin_prefetch(b.chunks[chunk + prefetch_distance]);
        count = std::min(chunk_candidates - in_chunk, b.end - l);
        return b.chunks[chunk] + in_chunk;
    }

    // Payoffs stored, and room for them taken from the heap, over all points.
    std::size_t stored() const;
    std::size_t room() const;

  private:
    bool payoff_beyond(std::int32_t p, std::int32_t l, double& out, BandOverflow& overflow);
    // Appends candidates from the band's end until l is covered or a candidate
    // without positive consumption is met.
    void extend(std::int32_t p, std::int32_t l);
    bool overflow_payoff(std::int32_t p, std::int32_t l, double& out, BandOverflow& overflow);
    void restart(std::int32_t p, std::int32_t start);
    double& slot(std::int32_t p, std::int32_t l);
    ChunkPool& pool_of(std::int32_t p) { return pool[static_cast<std::size_t>(p / nz)]; }
};

// For the points of the model's grid and shocks.
CandidatePayoffs make_candidate_payoffs(const Model& model);

}  // namespace growth::vfi_labor
