#include "apps/vfi_nolabor/payoff_series.hpp"

#include <cmath>

namespace growth::vfi_nolabor {

namespace {

constexpr double unit = 0x1p-53;  // the unit roundoff of doubles

// A bound of the rounding, relative to the payoff, four times the sum of: the
// power (the C library's is within 0.52 units in the last
// place) and the two scalings, for the payoff and for the anchor's (2 units
// each); t (c - c0 is exact, c and c0 being within a factor 2; its quotient
// by c0: 1 unit, counted as 2, times |y t| < 1 in the sum); the
// series' evaluation (at most 2 units per term, times the sum of the terms'
// sizes over the sum's: `spread`); the product or sum with the anchor's.
double rounding_bound(std::int32_t degree, double spread) {
    return 4.0 * (6.0 + 2.0 * degree * spread) * unit;
}
// What the series' remainder may add, relative to the payoff.
constexpr double remainder_bound = 0x1p-50;

// (1+t)^y with y = 1 - tau: beyond a degree K > |y| each term is at most
// (1 + |y|/(K+1)) t <= 2t times the one before, so the remainder is at most
// |b(K+1)| t^(K+1) / (1-2t); the sum itself is at least (1-t)^|y| in size.
bool fill_power_series(PayoffSeries& s, double y) {
    if (!(y > -8.0)) return false;
    s.coefficient[0] = 1.0;
    for (std::int32_t k = 1; k <= PayoffSeries::max_degree; ++k)
        s.coefficient[k] = s.coefficient[k - 1] * (y - (k - 1)) / k;
    for (std::int32_t level = 0; level < PayoffSeries::levels; ++level) {
        const double t = PayoffSeries::reach(level);
        const double smallest_sum = std::pow(1.0 - t, std::fabs(y));
        double power = 1.0;
        std::int32_t k = 1;
        for (;; ++k) {
            power *= t;
            if (k == PayoffSeries::max_degree) return false;
            if (k < std::fabs(y) + 1.0) continue;
            const double next = s.coefficient[k] * (y - k) / (k + 1);
            if (std::fabs(next) * power * t / (1.0 - 2.0 * t) <= remainder_bound * smallest_sum) break;
        }
        s.degree[level] = k;
        // The terms' sizes sum to at most (1-t)^-|y|, the sum is at least (1-t)^|y|.
        s.relative_error[level] = rounding_bound(k, 1.0 / (smallest_sum * smallest_sum)) + 2.0 * remainder_bound;
    }
    return true;
}

}  // namespace

PayoffSeries make_payoff_series(const PayoffConstants& pay, double tau) {
    PayoffSeries s;
    // A logarithm costs about what bounds would save: log utility takes the
    // exact payoffs.
    if (pay.form != UtilityForm::General || !(tau > 0.0)) return s;
    s.usable = fill_power_series(s, pay.one_minus_tau);
    return s;
}

}  // namespace growth::vfi_nolabor
