/*
 * Iterates one period's move of a distribution over capital and shock until it settles, then reads
 * summary figures off the result. The start comes from a linear approximation of the policy, with
 * mass around k_ss as the fallback. From there search hands advance_distribution to
 * find_stationary_distribution, and the refined stage continues from the rough stage's masses.
 * Masses lie column by column, one column of nk per shock state; states and table indices count
 * from 1, vector positions from 0.
 */
#include "common/ergodic_distribution.hpp"

#include "common/shock_mixing.hpp"

#include <algorithm>
#include <cmath>

namespace growth {

RowRange advance_distribution(const CapitalLottery& lottery, const Matrix& transition, std::span<const double> from,
                              std::span<double> scratch, std::span<double> to) {
    const RowRange rows = moved_rows(lottery, from.data());
    // scratch carries the masses between the two moves: capital is already next period's, the
    // shock still this period's.
    move_capital(lottery, from.data(), scratch.data());
    mix_shocks(transition, scratch.data(), to.data(), lottery.nk, rows);
    return rows;
}

void place_capital(std::span<double> masses, const CapitalLottery& lottery, const std::vector<double>& points, double k,
                   std::int32_t j, double mass) {
    const LotteryPoint point = lottery_point(points, k);
    // Start of column j: with nk = 1000, state 3 begins at position 2000.
    const std::size_t base = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lottery.nk);
    // weight is the share of the lower neighbour. The upper one gets the remainder, so the two
    // parts add up to mass but for rounding: mass 0.4 at weight 0.25 gives 0.1 and 0.3. Both are
    // added to what the column already holds.
    const double low = mass * point.weight;
    masses[base + static_cast<std::size_t>(point.lower)] += low;
    masses[base + static_cast<std::size_t>(point.lower) + 1] += mass - low;
}

namespace {

// The variance of capital given z, and the slope of its mean in z, of the
// linear law of motion at (k_ss, middle state); false where it has none.
bool linear_law(const Model& model, const Table& g_k, const ChainStatistics& shocks, double& slope,
                double& variance) {
    const std::vector<double>& k = model.grid.points;
    const std::vector<double>& z = model.chain.z;
    const auto nk = static_cast<std::int32_t>(k.size());
    const auto nz = static_cast<std::int32_t>(z.size());
    const std::int32_t jm = middle_state(nz);
    // The 1-based point below k_ss, kept off both ends so that i - 1 and i + 1 exist for the
    // central difference; this needs nk of at least 3.
    std::int32_t i = static_cast<std::int32_t>(lottery_point(k, model.steady_state.k_ss).lower) + 1;
    i = std::clamp(i, 2, nk - 1);
    // At the first or last state the difference in z becomes one-sided. With a single state both
    // ends coincide, b is 0/0, and the finiteness test below rejects it.
    const std::int32_t j_low = std::max(jm - 1, 1), j_high = std::min(jm + 1, nz);
    const double a = (g_k(i + 1, jm) - g_k(i - 1, jm)) / (k[static_cast<std::size_t>(i)] - k[static_cast<std::size_t>(i) - 2]);
    const double b = (g_k(i, j_high) - g_k(i, j_low)) /
                     (z[static_cast<std::size_t>(j_high) - 1] - z[static_cast<std::size_t>(j_low) - 1]);
    const double rho = shocks.autocorrelation;
    const double var_z = shocks.std * shocks.std;
    // Written as negated comparisons so that a not-a-number slope or variance is rejected too.
    if (!(std::fabs(a) < 1.0) || !(std::fabs(a * rho) < 1.0) || !std::isfinite(b) || !(var_z > 0.0)) return false;
    // cov(k, z) = rho (a cov + b var_z), var(k) = a^2 var(k) + b^2 var_z + 2 a b cov.
    const double cov = rho * b * var_z / (1.0 - rho * a);
    // With a = 0.5, b = 1, rho = 0.8 and var_z = 1: cov = 0.8 / 0.6 = 1.33, var_k = 2.33 / 0.75 =
    // 3.11, so the slope is 1.33 and the variance given z is 3.11 - 1.78 = 1.33.
    const double var_k = (b * b * var_z + 2.0 * a * b * cov) / (1.0 - a * a);
    slope = cov / var_z;
    variance = var_k - cov * cov / var_z;
    const double step = model.grid.step;
    // At least one grid step of spread, or the normal could fall between two points and vanish on
    // both.
    if (!(variance > step * step)) variance = step * step;
    return std::isfinite(slope) && std::isfinite(variance);
}

}  // namespace

std::vector<double> starting_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                          const ChainStatistics& shocks) {
    const std::vector<double>& k = model.grid.points;
    const auto nk = static_cast<std::size_t>(lottery.nk);
    std::vector<double> x(nk * static_cast<std::size_t>(lottery.nz), 0.0);
    double slope = 0.0, variance = 0.0;
    const bool normal = linear_law(model, g_k, shocks, slope, variance);
    for (std::int32_t j = 1; j <= lottery.nz; ++j) {
        const double share = shocks.stationary[static_cast<std::size_t>(j) - 1];
        std::span<double> column(x.data() + static_cast<std::size_t>(j - 1) * nk, nk);
        double sum = 0.0;
        if (normal) {
            const double mean = model.steady_state.k_ss + slope * (model.chain.z[static_cast<std::size_t>(j) - 1] - shocks.mean);
            for (std::size_t i = 0; i < nk; ++i) {
                const double d = k[i] - mean;
                column[i] = std::exp(-0.5 * d * d / variance);
                sum += column[i];
            }
        }
        // The sum is zero when every exponential underflows, as with a mean far off the grid.
        // Dividing by it makes the column add up to the state's share, whatever part of the normal
        // the grid cuts off.
        if (sum > 0.0 && std::isfinite(sum)) {
            for (double& v : column) v = share * (v / sum);
        } else {
            // place_capital adds to the column, so leftovers of a failed normal must go first.
            std::fill(column.begin(), column.end(), 0.0);
            place_capital(x, lottery, k, model.steady_state.k_ss, j, share);
        }
    }
    return x;
}

namespace {

ErgodicDistribution search(const Model& model, const CapitalLottery& lottery, std::vector<double> x, double tolerance) {
    ErgodicDistribution result;
    // One buffer serves every step of the search; the lambda below borrows it.
    std::vector<double> scratch(x.size());
    const Matrix& transition = model.chain.transition;
    result.search = find_stationary_distribution(
        x,
        [&](std::span<const double> from, std::span<double> to) {
            advance_distribution(lottery, transition, from, scratch, to);
        },
        tolerance, distribution_max_steps);
    // Checked before the masses are handed over, so no unconverged distribution is returned.
    require_converged(result.search, "ergodic distribution", tolerance);
    result.mass = Table{lottery.nk, lottery.nz, std::move(x)};
    return result;
}

}  // namespace

ErgodicDistribution rough_ergodic_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                               const ChainStatistics& shocks) {
    return search(model, lottery, starting_distribution(model, g_k, lottery, shocks), rough_distribution_tolerance);
}

ErgodicDistribution refined_ergodic_distribution(const Model& model, const CapitalLottery& lottery,
                                                 const ErgodicDistribution& rough) {
    ErgodicDistribution refined = search(model, lottery, rough.mass.data, distribution_tolerance);
    // Only the step count is cumulative: 200 rough and 150 refined steps report 350, while the
    // residual is the refined stage's own.
    refined.search.iterations += rough.search.iterations;
    return refined;
}

ErgodicDistribution ergodic_distribution(const Model& model, const Table& g_k, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks) {
    return refined_ergodic_distribution(model, lottery, rough_ergodic_distribution(model, g_k, lottery, shocks));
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
        // The flag keeps the first crossing: marginals of 0.004 and 0.007 reach 0.011 at the
        // second point, which becomes capital_p01.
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
