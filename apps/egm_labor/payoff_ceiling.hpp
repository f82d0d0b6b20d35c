// A bound on the period payoff of every candidate past the last one a scan has
// evaluated with interior labor.
//
// The best utility over labor at next-period capital k', U(k'), falls as k'
// rises (consumption is lower at every labor) and is concave in k' (the utility
// is concave in consumption and leisure, consumption concave in labor and
// linear in k', and a maximum over labor keeps that). A payoff with interior
// labor is U at its candidate up to the labor solver's convergence error; any
// other payoff is at most U, its labor being one of those the maximum ranges
// over. So past the last interior candidate the payoffs are below its payoff
// (the flat bound), and below the line through the last two interior ones (the
// secant bound), which falls with k'. The margins are many orders above the
// convergence error and the rounding; the secant's grows with the distance, as
// the errors of its two points are extrapolated.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace growth::egm_labor {

class PayoffCeiling {
public:
    bool known() const { return have_last_; }

    // A candidate evaluated with interior labor, at a k' above every earlier one.
    void add(double k_next, double payoff) {
        const bool had_last = have_last_;
        const double previous_k = last_k_;
        const double previous_payoff = last_payoff_;
        last_k_ = k_next;
        last_payoff_ = payoff;
        have_last_ = true;
        const double margin = relative_margin * std::fabs(payoff);
        flat_ = payoff + margin;
        secant_ = had_last && payoff < previous_payoff && k_next > previous_k;
        if (!secant_) return;
        const double spacing = k_next - previous_k;
        slope_ = (payoff - previous_payoff) / spacing;
        secant_margin_ = 2.0 * margin;
        margin_per_k_ = 2.0 * margin / spacing;
    }

    // A bound on the payoff of every candidate with k' in [low, high], both
    // above the last interior candidate's. Only when known().
    double over(double low, double high) const {
        if (!secant_) return flat_;
        const double line = last_payoff_ + slope_ * (low - last_k_);
        return std::min(flat_, line + (secant_margin_ + margin_per_k_ * (high - last_k_)));
    }
    double at(double k_next) const { return over(k_next, k_next); }

private:
    static constexpr double relative_margin = 1e-9;
    bool have_last_ = false;
    bool secant_ = false;
    double last_k_ = 0.0, last_payoff_ = 0.0;
    double flat_ = 0.0;
    double slope_ = 0.0;
    // The secant's margin at the last candidate, and its growth per unit of k'
    // (twice the points' own margin for each spacing of the two).
    double secant_margin_ = 0.0;
    double margin_per_k_ = 0.0;
};

}  // namespace growth::egm_labor
