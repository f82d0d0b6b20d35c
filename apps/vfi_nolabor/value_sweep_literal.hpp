// One sweep of the value-function iteration without labor, as the algorithm
// reads: every candidate evaluated with its full expectation. The test oracle of
// the fast sweep.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth::vfi_nolabor {

// Reads the previous table `value`, writes every entry of new_value and the
// entries of new_policy at points with a feasible candidate (the others keep
// what they held). Refinement is on from sweep 2.
void value_sweep_nolabor_literal(const Model& model, std::int32_t sweep, const Table& value, Table& new_value,
                                 Table& new_policy);

}  // namespace growth::vfi_nolabor
