// Impulse responses to a productivity shock, exactly on the grid: the
// expected path of each log variable when the economy starts at the ergodic
// mean of capital in the shock state, less its expected path from the same
// capital in the middle state, in percent (100 times the difference of the
// expected logs). Capital is spread over its neighbouring grid points and the
// expectations over shock paths are taken from the chain, so there is no
// sampling noise. Expectations are linear in the distribution, so one signed
// difference of the two distributions is carried forward, period by period.
// The ergodic mean of capital is that of the first stage of the
// distribution's search (common/ergodic_distribution.hpp).
//
// The shock state is the state nearest to the middle state's z plus one
// unconditional standard deviation of z (of the chain's stationary
// distribution), among the states above the middle one, the lower one on a
// tie: a response, even where the states are far apart.
#pragma once

#include <cstdint>

#include "common/analysis_figures.hpp"
#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/model.hpp"

namespace growth {

// The 1-based shock state for a chain with those statistics.
std::int32_t shock_state(const ShockChain& chain, const ChainStatistics& shocks);

// `periods` responses from period 0 (the impact) on, of y, c, i, k and (labor
// model) l, from capital start_capital.
ImpulseResponseFigures impulse_responses(const Model& model, const Policies& policies, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks, double start_capital, std::int64_t periods);

}  // namespace growth
