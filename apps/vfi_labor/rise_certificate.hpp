// When a search may start further up than its start index: a certificate
// that the computed values of candidates from, from+1, ..., to of one point
// rise strictly from each to the next and that the first exceeds search_floor.
// A search from `from` then replaces its best at every one of them and reaches
// `to` with to's value as its best and no refinement on the way, which is
// what a search from `to` (with the starting best) does too.
//
// Why the values rise. The period payoff maximised over labor in [0.01,
// 0.95], P*(k'), is concave and decreasing in next-period capital
// (tail_bound.hpp), so from candidate l-1 to l it falls by at most
// |P*'(k_l)| (k_l - k_{l-1}) <= |P*'(k_to)| (k_l - k_{l-1}); the discounted
// expectation rises by its slope times the same width. So where the smallest
// slope of the expectation over the run exceeds |P*'(k_to)|, every exact step
// of the run gains at least the least grid spacing times the difference.
//
// The labor the program gives a candidate. Its Newton iteration starts at
// the same labor for every candidate, and its first iterate does not fall as
// k' rises (every operation is monotone). Below the first candidate whose
// first iterate is within the single-precision bounds (newton_entry) the
// iteration stops at once and the labor is clipped to 0.01, exactly: there the
// payoff is that of labor 0.01, P0(k'), concave and decreasing too, below P*.
// From that candidate on, the labor condition's residual being decreasing and
// convex in labor, every later iterate lies between the first and the root and
// the iteration closes in on the root from below; where the root at the run's
// last candidate is well below the upper bound (the root rises with k'), no
// candidate stops on a bound and each ends within a step of at most the Newton
// tolerance of the root (runs are certified under tolerances of 1e-6 at most), so its labor is off by about the square of that and
// its payoff, flat at the best labor, by the square again. The step from the
// last clipped candidate to the first Newton one gains at least what P0 would:
// P* >= P0. So every step up to the first solved candidate gains at least
// the smallest expectation slope of the run up to there less |P0'| there, and
// every later one the smallest from there to `to` less |P*'(k_to)|, times the
// width.
//
// Why the computed values rise too. Each computed value is its exact one up
// to the rounding of its payoff (a few roundings of |P|, and one of the
// consumption's terms times |P'(c)|, at most the slope of its part) and of the sum, and up to what
// the computed labor gives away against the best one (above). The gain is
// required to exceed `allowance` of the magnitudes all of these are relative
// to, far above them.
#pragma once

#include <cstdint>

#include "apps/vfi_labor/tail_bound.hpp"
#include "common/model.hpp"
#include "labor/labor_choice.hpp"

namespace growth::vfi_labor {

// What the certificate reads of a sweep's expectations, for one shock state.
struct RiseInputs {
    const double* expected;  // the state's discounted expectations, candidate l at [l-1]
    const double* smallest_slopes;  // the smallest expectation slope over candidates 1..l at [l-1]
    double least_spacing;    // the grid's smallest spacing
    double span;             // grid(nk) - grid(1)
};

// The first candidate of the model's grid whose first Newton iterate for the
// point with labor condition q is at least the iteration's lower bound (nk + 1
// if none is).
std::int32_t newton_entry(const Model& model, const LaborCondition& q);

// Whether candidates from..to (from < to) of the point with labor condition q
// and Newton entry `entry` certainly rise, given the tail anchor at candidate
// to and the clipped anchor at the entry (make_clipped_anchor; taken where
// its index is the entry, else formed where needed).
bool rises_through(const Model& model, const LaborCondition& q, std::int32_t entry, std::int32_t from,
                   const TailAnchor& anchor, const TailAnchor& clipped_at_entry, const RiseInputs& inputs);

}  // namespace growth::vfi_labor
