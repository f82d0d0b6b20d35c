// A simulated path of the economy under a solution: capital follows the
// capital policy between grid points (linear interpolation, as the accuracy
// path does), hours the labor policy, the shock the chain with draws from the
// generator given.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/uniform_draw.hpp"

namespace growth {

// The levels of output, consumption, investment, capital and (labor model)
// hours in the `periods` periods after `burn_in` periods, from capital k_ss
// in the middle state: series[v][t] for variable v (period_variable_names).
std::vector<std::vector<double>> simulate_economy(const Model& model, const Policies& policies,
                                                  std::int64_t burn_in, std::int64_t periods,
                                                  UniformDrawState& draws);

}  // namespace growth
