// The ergodic distribution of a solution over (capital, shock) on the grid:
// the fixed point of one period's move, capital by the policy spread over its
// neighbouring grid points (common/capital_lottery.hpp), then the shock by the
// chain (common/shock_mixing.hpp). Exact on the grid: no sampling.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/analysis_figures.hpp"
#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/model.hpp"
#include "common/stationary_distribution.hpp"
#include "common/table.hpp"

namespace growth {

// How near the distribution is to its fixed point: the sum of |step(x) - x|.
// Its distance to the fixed point (the sum of the masses' errors) is about
// this over the share of its distance the slowest part of the distribution
// loses in a period: at the baseline 3e-7 without labor and 9e-8 with it, the
// mean capital right to 1e-8 of itself (against the plain iteration to
// 1e-15). Each tenth more costs about 30 steps of the search.
inline constexpr double distribution_tolerance = 1e-8;
inline constexpr std::int64_t distribution_max_steps = 20000;

// One period of a distribution (or of a difference of two): `scratch` and `to`
// are nk x nz by columns like `from`. Returns the rows outside which `to` is
// +0 in every state.
RowRange advance_distribution(const CapitalLottery& lottery, const Matrix& transition, std::span<const double> from,
                          std::span<double> scratch, std::span<double> to);

// Capital k in state j (1-based) as a distribution: k's lottery in that column.
void place_capital(std::span<double> masses, const CapitalLottery& lottery, const std::vector<double>& points, double k,
                   std::int32_t j, double mass);

struct ErgodicDistribution {
    Table mass;  // nk x nz, summing to 1
    StationarySearch search;
};

// Where the search starts: in each state j the chain's stationary share of
// it, spread over capital as the normal distribution of capital given z that
// the policy's linear law of motion at (k_ss, middle state), k' - k_ss =
// a (k - k_ss) + b (z - mean z), implies with the chain's autocorrelation and
// variance of z. Most of the slow part of the search (capital forgets its
// start at about 2 % a period) is done before it starts: at the baseline it
// takes a fifth fewer steps than from k_ss alone. Where the law has no
// stationary distribution (|a| >= 1) or a normal puts nothing on the grid,
// capital k_ss spread over its neighbours.
std::vector<double> starting_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                          const ChainStatistics& shocks);

// The search stops twice. First at rough_distribution_tolerance: enough for
// the impulse responses, which need only the mean capital to start from (at
// the baseline within 1.5e-6 of the full search's, which moves no response
// by more than 1.3e-5 percent, below the grid's own error in them), at about
// half the cost. Then, started afresh from there, at
// distribution_tolerance. The first stage is the same whether or not the
// second follows, so that neither analysis depends on whether the other was
// asked for.
inline constexpr double rough_distribution_tolerance = 1e-6;

// The first stage, from starting_distribution; the second, from the first's
// result (its steps counted on from the first's). Each throws NotConverged
// when it does not reach its tolerance within distribution_max_steps.
ErgodicDistribution rough_ergodic_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                               const ChainStatistics& shocks);
ErgodicDistribution refined_ergodic_distribution(const Model& model, const CapitalLottery& lottery,
                                                 const ErgodicDistribution& rough);
// Both stages.
ErgodicDistribution ergodic_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks);

// The mean of capital, the grid points where its distribution function first
// reaches 1 % and 99 %, and the shares of the first and last grid points.
DistributionFigures distribution_figures(const ErgodicDistribution& distribution, const std::vector<double>& points);

}  // namespace growth
