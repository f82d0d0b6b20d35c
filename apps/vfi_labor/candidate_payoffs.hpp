// The period payoffs of the grid candidates the searches read, kept per
// (capital, shock) point as one run of consecutive candidates (a band) from
// the point's start index upward. Labor, consumption and payoff of candidate l
// at (k_i, z_j) do not depend on the value table and are pure functions of the
// point and the candidate, so a candidate outside the band is solved when a
// search first asks for it (the band grows to cover it) and a band whose search
// moved away is let go: solving again gives the same bits. The searches read
// the candidates from their start index to just past the policy, and pass over
// the rest by a bound (tail_bound.hpp), so what is kept grows with the grid
// rather than with its square.
#pragma once

#include "common/model.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "apps/vfi_labor/tail_bound.hpp"
#include "labor/labor_choice.hpp"

namespace growth::vfi_labor {

struct PointBand {
    std::int32_t lo = 1;          // candidate of payoff[0]
    std::int32_t infeasible = 0;  // first candidate >= lo without positive consumption (0: none met yet)
    std::vector<double> payoff;   // candidates lo .. lo + size - 1, each with positive consumption
    TailAnchor anchor;            // the last anchor of the point's tail bound
};

struct CandidatePayoffs {
    const Model* model = nullptr;
    const double* grid = nullptr;
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::vector<LaborCondition> condition;  // labor condition of each point
    std::vector<PointBand> band;            // of each point

    std::int32_t point(std::int32_t i, std::int32_t j) const { return (i - 1) * nz + (j - 1); }

    // Readies point p's band for a search from candidate `start`: later asks
    // are for candidates from start upward, in the order the search meets them.
    void focus(std::int32_t p, std::int32_t start);

    // The payoff of candidate l of point p's search into `out`; false when the
    // band meets, at l or before it (from the focus on), a candidate without
    // positive consumption, where the search ends.
    bool payoff(std::int32_t p, std::int32_t l, double& out) {
        PointBand& b = band[static_cast<std::size_t>(p)];
        const std::size_t offset = static_cast<std::size_t>(l - b.lo);
        if (offset < b.payoff.size()) {
            out = b.payoff[offset];
            return true;
        }
        return payoff_beyond(p, l, out);
    }

    // Payoffs stored, over all points (for the tests of the store's size).
    std::size_t stored() const;

  private:
    bool payoff_beyond(std::int32_t p, std::int32_t l, double& out);
    // Appends candidates from the band's end until l is covered or a candidate
    // without positive consumption is met.
    void extend(std::int32_t p, std::int32_t l);
};

CandidatePayoffs make_candidate_payoffs(const Model& model, const double* grid, std::int32_t nk,
                                        const std::vector<double>& z);

}  // namespace growth::vfi_labor
