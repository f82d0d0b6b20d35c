// A bound on the value of every grid candidate beyond a point of the search,
// so that a search can pass over candidates none of which could replace its
// best without solving their labor.
//
// The period payoff of next-period capital k', maximised over labor in
// [0.01, 0.95], P*(k'), is concave and decreasing: the utility is concave and
// increasing in consumption, and consumption is concave in (labor, k') and
// falls one for one with k'. The payoff of a candidate is that of one labor in
// [0.01, 0.95], so it is at most P* there. The tangent of P* at an anchor
// candidate a therefore bounds the payoff of every candidate l >= a:
//     P(l) <= P*(k_a) + P*'(k_a) (k_l - k_a),
// where P*(k_a) is at most the anchor's payoff plus what the labor condition's
// residual at the solved labor leaves (the log kernel is concave in labor) and
// P*'(k_a) = -dP/dc there (envelope). The expectation part of a value is read
// exactly at the first candidate of a stretch and bounded beyond it by the
// stretch's largest slope. Margins far above rounding keep the bound above
// every computed value, so passing over a stretch never changes a bit.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "labor/labor_choice.hpp"

namespace growth::vfi_labor {

struct TailAnchor {
    std::int32_t index = 0;  // the anchor candidate (0: none)
    double bound = 0.0;      // at least P*(k_a)
    double slope = 0.0;      // at least P*'(k_a); not a number when the anchor bounds nothing
    // At most P*'(k_a), not a number with slope: the rise certificate's
    // (rise_certificate.hpp), with the program's labor and consumption of
    // candidate a.
    double steep = 0.0;
    double labor = 0.0;
    double consumption = 0.0;
};

// The anchor at candidate a (of the model's grid) of the point with labor
// condition q; false when candidate a leaves no positive consumption (the
// search ends there).
bool make_tail_anchor(const Model& model, const LaborCondition& q, std::int32_t a, TailAnchor& anchor);

// The anchor of the payoff of labor 0.01, P0(k'), at candidate a: the labor
// the program gives, exactly, every candidate below the point's Newton entry
// (rise_certificate.hpp). P0 is concave and decreasing (consumption falls one
// for one with k'), so its tangent bounds the payoffs of those candidates from
// a on. False when candidate a leaves no positive consumption at that labor.
inline constexpr double clipped_labor = 0.01;
bool make_clipped_anchor(const Model& model, const LaborCondition& q, std::int32_t a, TailAnchor& anchor);

// Whether no candidate l in [u, v] (anchor.index <= u <= v) with positive
// consumption has a value above best, given the discounted expectation e_u of
// candidate u and the largest slope of the expectation between consecutive
// candidates of [u, v] (-infinity when u = v). span: the grid's width.
bool tail_below(const TailAnchor& anchor, const double* grid, std::int32_t u, std::int32_t v, double e_u,
                double largest_slope, double span, double best);

}  // namespace growth::vfi_labor
