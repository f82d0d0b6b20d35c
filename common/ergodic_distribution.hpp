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
inline constexpr double distribution_tolerance = 1e-10;
inline constexpr std::int64_t distribution_max_steps = 20000;

// One period of a distribution (or of a difference of two): `scratch` and `to`
// are nk x nz by columns like `from`.
void advance_distribution(const CapitalLottery& lottery, const Matrix& transition, std::span<const double> from,
                          std::span<double> scratch, std::span<double> to);

// Capital k in state j (1-based) as a distribution: k's lottery in that column.
void place_capital(std::span<double> masses, const CapitalLottery& lottery, const std::vector<double>& points, double k,
                   std::int32_t j, double mass);

struct ErgodicDistribution {
    Table mass;  // nk x nz, summing to 1
    StationarySearch search;
};

// From capital k_ss spread over its neighbours in every state, in the
// proportions of the chain's stationary distribution. Throws NotConverged
// when the search does not reach distribution_tolerance within its cap.
ErgodicDistribution ergodic_distribution(const Model& model, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks);

// The mean of capital, the grid points where its distribution function first
// reaches 1 % and 99 %, and the shares of the first and last grid points.
DistributionFigures distribution_figures(const ErgodicDistribution& distribution, const std::vector<double>& points);

}  // namespace growth
