#include "common/moments.hpp"

#include <cmath>

#include "common/hp_filter.hpp"

namespace growth {

double shifted_mean(std::span<const double> x) {
    if (x.empty()) return std::nan("");
    double sum = 0.0;
    for (const double v : x) sum += v - x[0];
    return x[0] + sum / static_cast<double>(x.size());
}

double standard_deviation(std::span<const double> x) {
    const double mean = shifted_mean(x);
    double sum = 0.0;
    for (const double v : x) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(x.size()));
}

double correlation(std::span<const double> a, std::span<const double> b) {
    const double mean_a = shifted_mean(a);
    const double mean_b = shifted_mean(b);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t t = 0; t < a.size(); ++t) {
        const double da = a[t] - mean_a;
        const double db = b[t] - mean_b;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    return ab / std::sqrt(aa * bb);
}

double first_autocorrelation(std::span<const double> x) {
    if (x.size() < 2) return std::nan("");
    return correlation(x.subspan(1), x.first(x.size() - 1));
}

std::vector<SeriesStatistics> series_statistics(const std::vector<std::vector<double>>& series) {
    std::vector<SeriesStatistics> stats(series.size());
    for (std::size_t v = 0; v < series.size(); ++v) {
        stats[v].std = 100.0 * standard_deviation(series[v]);
        stats[v].autocorrelation = first_autocorrelation(series[v]);
        stats[v].correlation_with_y = correlation(series[v], series[0]);
    }
    for (SeriesStatistics& s : stats) s.relative_std = s.std / stats[0].std;
    return stats;
}

std::vector<VariableMoments> path_moments(const std::vector<std::vector<double>>& levels,
                                          const std::vector<std::string>& names, double hp_lambda) {
    const std::size_t length = levels.empty() ? 0 : levels[0].size();
    const HpFactors factors = hp_factors(length, hp_lambda);
    std::vector<std::vector<double>> logs(levels.size()), cycles(levels.size());
    for (std::size_t v = 0; v < levels.size(); ++v) {
        logs[v].reserve(length);
        for (const double x : levels[v]) logs[v].push_back(std::log(x));
        // The filter keeps constants exactly in exact arithmetic; filtered
        // about the first value, a constant series has a cycle of exactly 0.
        std::vector<double> about_first(logs[v]);
        for (double& x : about_first) x -= logs[v][0];
        cycles[v] = hp_cycle(factors, about_first);
    }
    const std::vector<SeriesStatistics> of_logs = series_statistics(logs);
    const std::vector<SeriesStatistics> of_cycles = series_statistics(cycles);
    std::vector<VariableMoments> moments(levels.size());
    for (std::size_t v = 0; v < levels.size(); ++v) {
        moments[v].name = names[v];
        moments[v].mean = shifted_mean(levels[v]);
        moments[v].logs = of_logs[v];
        moments[v].hp = of_cycles[v];
    }
    return moments;
}

}  // namespace growth
