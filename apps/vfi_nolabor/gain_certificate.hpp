// When a grid walk may take candidates without comparing them: the rounding
// bounds under which a candidate certainly improves on the one before, at one
// capital point and at every point of the same sweep and state with at least
// its resources.
//
// The exact gain of candidate l over l - 1, P(c_l) - P(c_{l-1}) + E(l) -
// E(l-1), with c = R - grid the consumption at resources R, grows with R: the
// payoff P is concave in consumption (for the payoffs gain_payoff accepts),
// and E is the same for every point of the sweep and state. A computed value
// is within a few roundings of |P| + |E| of its exact one, and a computed
// consumption within one of R - grid, which moves P by at most c |P'(c)| of a
// rounding: |P| (1 - tau) for a power, 1 - beta for the logarithm. So where a
// gain is above `allowance` of the largest payoff magnitude it can meet, it
// outweighs the rounding of both values at this point and at any point with
// more resources: there, too, the computed comparison finds an improvement.
//
// The magnitudes: at resources R' >= R the consumption of candidate l lies
// between that at R and the state's largest, c_top (most resources, first
// candidate); |P| is largest at one end of such an interval (it is monotone,
// or |log| with its least at 1), so max(|P(c_l)|, |P(c_top)|) bounds it. The
// candidate before has more consumption, inside the same interval.
//
// Four values' roundings (payoff within four roundings of |P|, the sum one of
// |P| + |E|, consumption c |P'| of one) stay below 2^-48 of the sum the
// allowance takes; 2^-44 leaves room. Magnitudes of a million or more, and
// anything not finite, certify nothing: then no value near search_floor can
// be among the candidates taken either.
#pragma once

#include <algorithm>
#include <cmath>

#include "nolabor/utility_nolabor.hpp"
#include "common/real_power.hpp"

namespace growth::vfi_nolabor {

struct GainPayoff {
    bool applies = false;        // concave payoffs only; else no certificate
    PayoffConstants pay{};
    double power_weight = 1.0;   // 1 + |1 - tau| (1 for the logarithm)
    double exponent = 0.0;       // powers: 1 - tau - 1, the derivative's exponent
    double slope_factor = 0.0;   // powers: (1-beta) (1 - tau) / (1 - tau) as the payoff holds them
};

inline GainPayoff gain_payoff(const PayoffConstants& p) {
    GainPayoff g;
    g.pay = p;
    if (!(p.one_minus_beta > 0.0 && p.one_minus_beta < 1e300)) return g;
    if (p.form != UtilityForm::General) {
        g.applies = true;
        g.power_weight = p.form == UtilityForm::TauTwo ? 2.0 : 1.0;
        return g;
    }
    // c -> (1-beta) (c^(1-tau) / (1-tau)) with the constants as held: concave
    // where its derivative's factor is positive and the exponent below 1. The
    // derivative's exponent is computed, so its power may be off by
    // |1-tau-1| |log c| of a rounding: kept far below 2^-30 by the limit.
    g.slope_factor = p.one_minus_beta * p.inv_one_minus_tau * p.one_minus_tau;
    g.exponent = p.one_minus_tau - 1.0;
    g.power_weight = 1.0 + std::fabs(p.one_minus_tau);
    g.applies = p.one_minus_tau < 1.0 && g.slope_factor > 0.0 && std::fabs(g.exponent) < 1000.0;
    return g;
}

// What one sweep and state share.
struct GainBounds {
    GainPayoff payoff;
    double top = HUGE_VAL;                  // |P| bound at the state's most consumption
    double largest_expectation = HUGE_VAL;  // largest |E| of the column
    double largest_inverse_step = HUGE_VAL;  // bound of 1 / (grid(l) - grid(l-1))
};

// The bound of |P| at c_top, the state's largest consumption (HUGE_VAL if
// none is positive).
inline double payoff_top(const GainPayoff& g, double c_top) {
    if (!(c_top > 0.0)) return HUGE_VAL;
    const double m = std::fabs(scaled_payoff(g.pay, c_top)) * (1.0 + 0x1p-40);
    return (m == m) ? m : HUGE_VAL;
}

// The gain above which a candidate whose payoff has magnitude `magnitude`
// certainly improves, here and at more resources; HUGE_VAL where nothing may
// be certified.
inline double allowance(const GainBounds& b, double magnitude) {
    const double m = std::max(magnitude, b.top);
    if (!(m + b.largest_expectation < 1e6)) return HUGE_VAL;
    return 0x1p-44 * ((m * b.payoff.power_weight + b.payoff.pay.one_minus_beta) + b.largest_expectation) +
           0x1p-1000;
}

// The least slope of E over the segments ending at candidates s+1 .. l that
// certifies all of them, at consumption c_l > 0 of candidate l and c_s of s
// (the run's most). P' is largest at c_l (bounded above as `derivative`);
// a segment's consumptions differ by the grid step and two roundings of c_s
// at most; the step is at least 1 / largest_inverse_step. HUGE_VAL where
// nothing may be certified.
inline double tangent_threshold(const GainBounds& b, double c_l, double c_s) {
    const GainPayoff& g = b.payoff;
    double derivative, magnitude;
    if (g.pay.form == UtilityForm::TauTwo) {
        const double q = g.pay.one_minus_beta / c_l;
        derivative = q / c_l * (1.0 + 0x1p-50);
        magnitude = q * (1.0 + 0x1p-50);
    } else if (g.pay.form == UtilityForm::Log) {
        derivative = g.pay.one_minus_beta / c_l * (1.0 + 0x1p-50);
        // |log c| <= 1/c - 1 below 1; above, it is at most that at c_top.
        magnitude = c_l < 1.0 ? g.pay.one_minus_beta * (1.0 / c_l - 1.0) * (1.0 + 0x1p-50) : 0.0;
    } else {
        const double power = real_power(c_l, g.exponent);
        derivative = g.slope_factor * power * (1.0 + 0x1p-30);
        magnitude = g.pay.one_minus_beta * std::fabs(g.pay.inv_one_minus_tau) * (power * c_l) * (1.0 + 0x1p-30);
    }
    const double a = allowance(b, magnitude);
    const double t = (derivative + (derivative * c_s * 0x1p-52 + a) * b.largest_inverse_step) * (1.0 + 0x1p-40);
    return (t == t) ? t : HUGE_VAL;
}

}  // namespace growth::vfi_nolabor
