// The period payoffs (1-beta) u(c, l) (period_payoff_labor,
// labor/utility_labor.hpp) of the grid candidates of one state of the Bellman
// step with labor, labor from the intratemporal condition, computed as a scan
// asks for them.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "labor/labor_choice.hpp"

namespace growth::egm_labor {

// Whether the labor solver ended on its convergence test, not on its bounds.
bool labor_is_interior(double labor);

struct CandidateOutcome {
    bool feasible;  // consumption > 0 (and the payoff a number)
    double payoff;
    bool interior;  // feasible, with interior labor
};

// The candidates (the model's grid points) of the state of capital k and log
// productivity z: what they all share (the labor condition's terms of k and z)
// is formed once.
class StateCandidates {
public:
    StateCandidates(const Model& model, double k, double z);

    // Candidate m.
    CandidateOutcome at(std::int32_t m);
    // Candidate m where the scan will go on to m+1, m+2, ...: with it the next
    // ones are computed, their labor solves side by side, as many as the scan
    // has gone through in turn so far (up to labor_lanes): a short run wastes
    // little on candidates it never reaches, a long one gains the most.
    CandidateOutcome in_run(std::int32_t m);

private:
    const Model& model_;
    const double* points_;  // the model's grid
    std::int32_t nk_;
    LaborCondition condition_;
    static constexpr int lanes = labor_lanes;
    std::int32_t ahead_first_ = 0;  // ahead_[r] is candidate ahead_first_ + r
    int ahead_count_ = 0;
    CandidateOutcome ahead_[lanes] = {};
    std::int32_t run_first_ = 0;  // where the candidates asked for in turn began
    std::int32_t run_next_ = 0;   // the candidate that continues that run
};

}  // namespace growth::egm_labor
