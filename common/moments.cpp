#include "common/moments.hpp"

#include <algorithm>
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

std::vector<SeriesStatistics> series_statistics_literal(const std::vector<std::vector<double>>& series) {
    std::vector<SeriesStatistics> stats(series.size());
    for (std::size_t v = 0; v < series.size(); ++v) {
        stats[v].std = 100.0 * standard_deviation(series[v]);
        stats[v].autocorrelation = first_autocorrelation(series[v]);
        stats[v].correlation_with_y = correlation(series[v], series[0]);
    }
    for (SeriesStatistics& s : stats) s.relative_std = s.std / stats[0].std;
    return stats;
}

namespace {

// One series' statistics against output's (y, with its mean), in two passes
// instead of eight: every sum of the literal form is here, each in its own
// order, taken side by side with the others (each alone waited on its own
// additions). The sum of squares about the mean is the standard deviation's
// and the correlation's both, and the mean of the first T - 1 values the
// mean's sum before its last term. Needs at least 2 values and y as long.
SeriesStatistics statistics_beside_y(std::span<const double> x, std::span<const double> y, double mean_y) {
    const std::size_t n = x.size();
    double sum = 0.0, early = 0.0, late = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
        if (t + 1 == n) early = sum;
        sum += x[t] - x[0];
        if (t >= 1) late += x[t] - x[1];
    }
    const double mean = x[0] + sum / static_cast<double>(n);
    const double mean_early = x[0] + early / static_cast<double>(n - 1);
    const double mean_late = x[1] + late / static_cast<double>(n - 1);
    double xx = 0.0, xy = 0.0, yy = 0.0, ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
        const double dx = x[t] - mean;
        const double dy = y[t] - mean_y;
        xy += dx * dy;
        xx += dx * dx;
        yy += dy * dy;
        if (t + 1 < n) {
            const double da = x[t + 1] - mean_late;
            const double db = x[t] - mean_early;
            ab += da * db;
            aa += da * da;
            bb += db * db;
        }
    }
    SeriesStatistics s;
    s.std = 100.0 * std::sqrt(xx / static_cast<double>(n));
    s.autocorrelation = ab / std::sqrt(aa * bb);
    s.correlation_with_y = xy / std::sqrt(xx * yy);
    return s;
}

}  // namespace

std::vector<SeriesStatistics> series_statistics(const std::vector<std::vector<double>>& series) {
    const bool paired = !series.empty() && series[0].size() >= 2 &&
                        std::all_of(series.begin(), series.end(),
                                    [&](const std::vector<double>& x) { return x.size() == series[0].size(); });
    if (!paired) return series_statistics_literal(series);
    const double mean_y = shifted_mean(series[0]);
    std::vector<SeriesStatistics> stats(series.size());
    for (std::size_t v = 0; v < series.size(); ++v) stats[v] = statistics_beside_y(series[v], series[0], mean_y);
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
