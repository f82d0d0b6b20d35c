#include "common/chain_statistics.hpp"

#include <cmath>

#include "common/stationary_distribution.hpp"

namespace growth {

namespace {

// A chain's distribution is exact to far below what any figure shows.
constexpr double chain_tolerance = 1e-13;
constexpr std::int64_t chain_max_steps = 10000;

// to(m) = sum over j of from(j) P(j, m).
void chain_step(const Matrix& p, std::span<const double> from, std::span<double> to) {
    for (std::int32_t m = 1; m <= p.nz; ++m) {
        double s = 0.0;
        for (std::int32_t j = 1; j <= p.nk; ++j) s += from[static_cast<std::size_t>(j) - 1] * p(j, m);
        to[static_cast<std::size_t>(m) - 1] = s;
    }
}

// Chains up to this size are solved directly.
constexpr std::size_t direct_states = 1000;

// The stationary distribution by Grassmann, Taksar and Heyman's elimination:
// the states removed from the last one down, each one's probabilities of
// leaving towards the states kept divided by their sum instead of by 1 - its
// probability of staying, so that no difference is ever taken and the result
// is accurate to rounding however persistent the chain. False when a state
// cannot reach the states below it (a chain that is not irreducible).
bool eliminate(const Matrix& p, std::vector<double>& pi) {
    const std::size_t n = pi.size();
    std::vector<double> a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = p(static_cast<std::int32_t>(i) + 1, static_cast<std::int32_t>(j) + 1);
    for (std::size_t k = n - 1; k > 0; --k) {
        double s = 0.0;
        for (std::size_t j = 0; j < k; ++j) s += a[k * n + j];
        if (!(s > 0.0)) return false;
        for (std::size_t i = 0; i < k; ++i) a[i * n + k] /= s;
        for (std::size_t i = 0; i < k; ++i) {
            const double to_k = a[i * n + k];
            if (to_k == 0.0) continue;
            for (std::size_t j = 0; j < k; ++j) a[i * n + j] += to_k * a[k * n + j];
        }
    }
    pi.assign(n, 0.0);
    pi[0] = 1.0;
    double sum = 1.0;
    for (std::size_t j = 1; j < n; ++j) {
        double v = 0.0;
        for (std::size_t i = 0; i < j; ++i) v += pi[i] * a[i * n + j];
        pi[j] = v;
        sum += v;
    }
    for (double& v : pi) v /= sum;
    return std::isfinite(sum);
}

}  // namespace

ChainStatistics chain_statistics(const ShockChain& chain) {
    const Matrix& p = chain.transition;
    const std::size_t n = chain.z.size();
    ChainStatistics stats;
    stats.stationary.assign(n, 0.0);
    if (n > direct_states || !eliminate(p, stats.stationary)) {
        stats.stationary.assign(n, 0.0);
        stats.stationary[static_cast<std::size_t>(middle_state(static_cast<std::int32_t>(n))) - 1] = 1.0;
        const StationarySearch search = find_stationary_distribution(
            stats.stationary, [&p](std::span<const double> from, std::span<double> to) { chain_step(p, from, to); },
            chain_tolerance, chain_max_steps);
        require_converged(search, "stationary distribution of the shock chain", chain_tolerance);
    }

    const std::vector<double>& mu = stats.stationary;
    const std::vector<double>& z = chain.z;
    double mean = 0.0;
    for (std::size_t j = 0; j < n; ++j) mean += mu[j] * z[j];
    double variance = 0.0, covariance = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        double next = 0.0;  // E[z' - mean | z_j]
        for (std::size_t m = 0; m < n; ++m)
            next += p(static_cast<std::int32_t>(j) + 1, static_cast<std::int32_t>(m) + 1) * (z[m] - mean);
        variance += mu[j] * (z[j] - mean) * (z[j] - mean);
        covariance += mu[j] * (z[j] - mean) * next;
    }
    stats.mean = mean;
    stats.std = std::sqrt(variance);
    stats.autocorrelation = covariance / variance;
    stats.innovation_std = stats.std * std::sqrt(1.0 - stats.autocorrelation * stats.autocorrelation);
    return stats;
}

}  // namespace growth
