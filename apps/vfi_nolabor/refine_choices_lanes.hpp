// The refinement of several capital points of one shock state at once.
//
// Each trial point of a refinement costs one nz-term sum whose terms must be
// added in order, so one refinement alone waits on a chain of dependent
// additions. Points of different capital are independent: run side by side in
// lanes, their sums proceed together and vectorize.
#pragma once

#include <cstdint>

#include "apps/vfi_nolabor/refine_choice_nolabor.hpp"
#include "apps/vfi_nolabor/refinement_paths.hpp"
#include "apps/vfi_nolabor/sweep_tables.hpp"
#include "common/table.hpp"

namespace growth::vfi_nolabor {

inline constexpr std::int32_t refine_lanes = 24;

// For every lane with trigger[lane] >= 1, out[lane] receives, bit for bit,
// refine_choice_nolabor(model, trigger[lane], j, k, value), where the model is
// the one of `tables`, `value` the table `tables` was filled from and
// resources[lane] the resources of that lane's capital k in state j. Lanes with trigger 0 are idle.
// known_candidate and known_payoff, if given, name for each lane a grid
// candidate whose payoff the caller has (0: none): the refinement starts from
// candidate trigger - 1, and takes its payoff from there when it is that one.
// record, if given (tau other than 2 only), is what the same lanes' refinements
// did in the last sweep: the payoffs of the steps that repeat it are taken from
// there, and the record is brought up to this sweep's refinements (an idle
// lane's is left as it was).
void refine_choices_lanes(const SweepTables& tables, std::int32_t j, const std::int32_t* trigger,
                          const double* resources, RefinedChoice* out,
                          const std::int32_t* known_candidate = nullptr, const double* known_payoff = nullptr,
                          const RefinementRecord& record = {});

}  // namespace growth::vfi_nolabor
