#include "common/ergodic_distribution.hpp"

#include "common/shock_mixing.hpp"

namespace growth {

void advance_distribution(const CapitalLottery& lottery, const Matrix& transition, std::span<const double> from,
                          std::span<double> scratch, std::span<double> to) {
    move_capital(lottery, from.data(), scratch.data());
    mix_shocks(transition, scratch.data(), to.data(), lottery.nk);
}

void place_capital(std::span<double> masses, const CapitalLottery& lottery, const std::vector<double>& points, double k,
                   std::int32_t j, double mass) {
    const LotteryPoint point = lottery_point(points, k);
    const std::size_t base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lottery.nk);
    const double low = mass * point.weight;
    masses[base + static_cast<std::size_t>(point.lower)] += low;
    masses[base + static_cast<std::size_t>(point.lower) + 1] += mass - low;
}

ErgodicDistribution ergodic_distribution(const Model& model, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks) {
    ErgodicDistribution result;
    std::vector<double> x(static_cast<std::size_t>(lottery.nk) * static_cast<std::size_t>(lottery.nz), 0.0);
    for (std::int32_t j = 1; j <= lottery.nz; ++j)
        place_capital(x, lottery, model.grid.points, model.steady_state.k_ss, j,
                      shocks.stationary[static_cast<std::size_t>(j) - 1]);
    std::vector<double> scratch(x.size());
    const Matrix& transition = model.chain.transition;
    result.search = find_stationary_distribution(
        x,
        [&](std::span<const double> from, std::span<double> to) {
            advance_distribution(lottery, transition, from, scratch, to);
        },
        distribution_tolerance, distribution_max_steps);
    require_converged(result.search, "ergodic distribution", distribution_tolerance);
    result.mass = Table{lottery.nk, lottery.nz, std::move(x)};
    return result;
}

DistributionFigures distribution_figures(const ErgodicDistribution& distribution, const std::vector<double>& points) {
    const Table& mass = distribution.mass;
    std::vector<double> marginal(static_cast<std::size_t>(mass.nk), 0.0);
    for (std::int32_t j = 1; j <= mass.nz; ++j)
        for (std::int32_t i = 1; i <= mass.nk; ++i) marginal[static_cast<std::size_t>(i) - 1] += mass(i, j);
    DistributionFigures f;
    double cumulative = 0.0;
    bool p01 = false, p99 = false;
    for (std::size_t i = 0; i < marginal.size(); ++i) {
        f.mean_capital += marginal[i] * points[i];
        cumulative += marginal[i];
        if (!p01 && cumulative >= 0.01) {
            f.capital_p01 = points[i];
            p01 = true;
        }
        if (!p99 && cumulative >= 0.99) {
            f.capital_p99 = points[i];
            p99 = true;
        }
    }
    // Rounding may leave the sum a hair below 0.99 to the end.
    if (!p99) f.capital_p99 = points.back();
    if (!p01) f.capital_p01 = points.back();
    f.first_point_share = marginal.front();
    f.last_point_share = marginal.back();
    f.leans_on_edge = f.first_point_share > edge_share_limit || f.last_point_share > edge_share_limit;
    f.iterations = distribution.search.iterations;
    f.residual = distribution.search.residual;
    return f;
}

}  // namespace growth
