#include "apps/egm_labor/state_candidates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/real_power.hpp"
#include "labor/utility_labor.hpp"

namespace growth::egm_labor {

namespace {

constexpr double infeasible = std::numeric_limits<double>::quiet_NaN();

// The labor solver stops on the single-precision bounds and clips to the
// double ones; a result strictly between 0.01 and the upper stopping bound
// (labor_stop_high, common/model.hpp) can only come from its convergence test.
constexpr double labor_low = 0.01;

// A candidate's consumption and payoff once its labor is known, from the
// terms of (k, z) the labor condition holds: exp(z) k^alpha and (1-delta) k
// are the same products.
CandidateOutcome payoff_from_labor(const Model& model, double labor, double k_next, const LaborCondition& q) {
    const double c = real_power(labor, model.derived.one_minus_alpha) * q.output_scale + q.undepreciated - k_next;
    if (!(c > 0.0)) return CandidateOutcome{false, infeasible, false};
    const double payoff = period_payoff_labor(model, c, labor);
    return CandidateOutcome{!std::isnan(payoff), payoff, labor_is_interior(labor)};
}

}  // namespace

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
    // Recorded before the window is consulted, since a candidate served from the window still
    // continues the run.
    run_next_ = m + 1;
    if (m >= ahead_first_ && m < ahead_first_ + ahead_count_) return ahead_[m - ahead_first_];
    // The block grows with the run and stops at the last grid point. A run starting at 10 computes
    // 10, then 11 and 12, then 13 to 16, as far as lanes allows; 12 is served from the window.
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
