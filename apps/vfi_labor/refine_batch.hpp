// The refinement between grid points of many (capital, shock) points at once.
// Each refinement follows refine_choice_labor step for step; several run side
// by side so that their nz-term expectations, each summed in its own fixed
// order, overlap in time instead of waiting on one another. Labor and payoff of
// a trial capital are taken from the point's previous refinement when the trial
// capital is the same double there (late sweeps retrace the same trial points).
#pragma once

#include "common/model.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "apps/vfi_labor/candidate_payoffs.hpp"
#include "apps/vfi_labor/sweep_expectations.hpp"
#include "labor/refine_choice_labor.hpp"

namespace growth::vfi_labor {

// Trial points remembered per (capital, shock) point, by step of the search.
inline constexpr std::int32_t remembered_trials = 40;

struct RememberedTrial {
    double x;  // not a number when empty
    double labor;
    double payoff;
};

struct TrialMemory {
    std::unique_ptr<RememberedTrial[]> trials;  // [point * remembered_trials + step]
};

// Every trial empty. The memory (394 MB at 10,000 capital points and 41 shocks)
// is first written by all threads at once: written by one, its pages alone
// took a tenth of a second while the other threads waited.
TrialMemory make_trial_memory(std::int32_t points);

struct RefineRequest {
    std::int32_t point;  // (i-1) nz + (j-1)
    std::int32_t j;      // shock index
    std::int32_t l;      // grid index at which the search stopped improving
    double start_value;  // the search's value at grid index max(l-1, 1)
};

// out[r] receives what refine_choice_labor returns for requests[r] (the
// candidates and expectations those of the model's grid).
void refine_batch(const Model& model, const RefineRequest* requests, std::int32_t count, RefinedChoiceLabor* out,
                  const CandidatePayoffs& candidates, const SweepExpectations& expectations, TrialMemory& memory);

}  // namespace growth::vfi_labor
