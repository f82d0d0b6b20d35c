// The safeguard of the Newton solves for the current capital that affords
// given resources (egm_nolabor's recovery of the policies, egm_labor's
// endogenous capital). The resources exp(z) k^alpha l^(1-alpha) + (1-delta) k
// rise with k and are concave in it, so the residual f(k) = amount -
// resources(k) falls and is convex: from below the root every Newton step
// stays below it and rises to it; from above, a step overshoots, and where the
// root lies far below the iterate (full depreciation on a wide grid, where it
// can lie below a third of the start) it lands on or past zero, where the
// powers of capital have no real value. Such a step is replaced by the middle
// of the bracket (lo, k) that holds the root: lo is the largest iterate seen
// below the root (0 at first, whose resources 0 are below any positive
// amount). Every other step is Newton's own, bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace growth {

struct CapitalBracket {
    double lo = 0.0;            // an iterate below the root (0 at first)
    std::int32_t halvings = 0;  // steps replaced by the middle of the bracket
};

// The iterate after k, whose residual is f and whose Newton iterate is newton:
// newton itself if it is a positive finite number, or if there is no positive
// root below k to keep it to (an amount or a k that is not a positive finite
// number, a residual that is not negative: one that is not a number comes of
// inputs that are not numbers, and the plain method's end follows); otherwise
// the middle of (lo, k), with `halved` set.
inline double next_capital_iterate(CapitalBracket& bracket, double amount, double k, double f, double newton,
                                   bool& halved) {
    halved = false;
    if (f > 0.0 && k > bracket.lo) bracket.lo = k;
    if ((newton > 0.0 && std::isfinite(newton)) || !(f < 0.0) || !(amount > 0.0 && std::isfinite(amount)) ||
        !(k > 0.0 && std::isfinite(k)))
        return newton;
    halved = true;
    ++bracket.halvings;
    return bracket.lo + 0.5 * (k - bracket.lo);
}

}  // namespace growth
