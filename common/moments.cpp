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

std::vector<VariableMoments> path_moments(std::vector<std::vector<double>> series,
                                          const std::vector<std::string>& names, double hp_lambda) {
    const std::size_t length = series.empty() ? 0 : series[0].size();
    std::vector<VariableMoments> moments(series.size());
    // The levels become their logs in place, and each log its cycle: at most
    // two copies of the path at a time.
    for (std::size_t v = 0; v < series.size(); ++v) {
        moments[v].name = names[v];
        moments[v].mean = shifted_mean(series[v]);
        for (double& x : series[v]) x = std::log(x);
    }
    const std::vector<SeriesStatistics> of_logs = series_statistics(series);
    for (std::size_t v = 0; v < series.size(); ++v) moments[v].logs = of_logs[v];
    const HpFactors factors = hp_factors(length, hp_lambda);
    for (std::vector<double>& logs : series) {
        // The filter keeps constants exactly in exact arithmetic; filtered
        // about the first value, a constant series has a cycle of exactly 0.
        const double first = logs.empty() ? 0.0 : logs[0];
        for (double& x : logs) x -= first;
        logs = hp_cycle(factors, logs);
    }
    const std::vector<SeriesStatistics> of_cycles = series_statistics(series);
    for (std::size_t v = 0; v < series.size(); ++v) moments[v].hp = of_cycles[v];
    return moments;
}

}  // namespace growth
