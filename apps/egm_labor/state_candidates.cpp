#include "apps/egm_labor/state_candidates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/real_power.hpp"
#include "labor/period_payoff.hpp"

namespace growth::egm_labor {

namespace {

constexpr double infeasible = std::numeric_limits<double>::quiet_NaN();

// The labor solver stops on the single-precision bounds and clips to the
// double ones; a result strictly between 0.01 and the upper stopping bound
// (labor_stop_high, common/model.hpp) can only come from its convergence test.
constexpr double labor_low = 0.01;

// candidate_payoff once the labor is known, from the terms of (k, z) the labor
// condition holds: exp(z) k^alpha and (1-delta) k are the same products.
CandidateOutcome payoff_from_labor(const Model& model, double labor, double k_next, const LaborCondition& q) {
    const double c = real_power(labor, model.derived.one_minus_alpha) * q.output_scale + q.undepreciated - k_next;
    if (!(c > 0.0)) return CandidateOutcome{false, infeasible, false};
    double payoff;
    if (!model.derived.tau_is_two) {
        payoff = model.derived.one_minus_beta * utility_labor_general(model, c, labor);
    } else {
        const double kernel =
            real_power(c, model.calibration.theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
        payoff = (1.0 / kernel) * model.derived.one_minus_beta * model.derived.inv_one_minus_tau;
    }
    return CandidateOutcome{!std::isnan(payoff), payoff, labor_is_interior(labor)};
}

}  // namespace

CandidatePayoff candidate_payoff(const Model& model, double k_next, double k, double z) {
    const double l = solve_labor(model, k_next, k, z);
    const double c =
        real_power(l, model.derived.one_minus_alpha) * (std::exp(z) * real_power(k, model.calibration.alpha)) +
        model.derived.one_minus_delta * k - k_next;
    if (!model.derived.tau_is_two)
        return CandidatePayoff{l, c, model.derived.one_minus_beta * utility_labor_general(model, c, l)};
    const double kernel = real_power(c, model.calibration.theta) * real_power(1.0 - l, model.derived.one_minus_theta);
    const double payoff = (1.0 / kernel) * model.derived.one_minus_beta * model.derived.inv_one_minus_tau;
    return CandidatePayoff{l, c, payoff};
}

bool labor_is_interior(double labor) {
    return labor > labor_low && labor < labor_stop_high;
}

StateCandidates::StateCandidates(const Model& model, double k, double z)
    : model_(model), points_(model.grid.points.data()), nk_(model.nk()), condition_(labor_condition(model, k, z)) {}

CandidateOutcome StateCandidates::at(std::int32_t m) {
    if (m >= ahead_first_ && m < ahead_first_ + ahead_count_) return ahead_[m - ahead_first_];
    const double k_next = points_[m - 1];
    return payoff_from_labor(model_, solve_labor(model_, k_next, condition_), k_next, condition_);
}

CandidateOutcome StateCandidates::in_run(std::int32_t m) {
    if (m != run_next_) run_first_ = m;
    run_next_ = m + 1;
    if (m >= ahead_first_ && m < ahead_first_ + ahead_count_) return ahead_[m - ahead_first_];
    const int count = static_cast<int>(std::min<std::int32_t>({lanes, m - run_first_ + 1, nk_ - m + 1}));
    double k_next[lanes] = {};
    double labor[lanes] = {};
    const LaborCondition* condition[lanes] = {};
    for (int r = 0; r < count; ++r) {
        k_next[r] = points_[m - 1 + r];
        condition[r] = &condition_;
    }
    solve_labor_many(model_, k_next, condition, count, labor);
    for (int r = 0; r < count; ++r) ahead_[r] = payoff_from_labor(model_, labor[r], k_next[r], condition_);
    ahead_first_ = m;
    ahead_count_ = count;
    return ahead_[0];
}

}  // namespace growth::egm_labor
