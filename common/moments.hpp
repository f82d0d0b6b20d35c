// Business-cycle moments of simulated series: for each variable the mean of
// its level, and for its logs and for the Hodrick-Prescott cycles of its logs
// the standard deviation (in percent), the standard deviation relative to
// output's, the first-order autocorrelation and the correlation with output.
//
// Means are taken about the first value (x_1 + sum (x_t - x_1) / T), so that
// a constant series has exactly its value as mean and 0 as deviation; the
// standard deviation divides by T; the autocorrelation is the correlation of
// x_2..x_T with x_1..x_(T-1). A figure that divides by a zero deviation (a
// constant series) is not a number.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/analysis_figures.hpp"

namespace growth {

double shifted_mean(std::span<const double> x);
double standard_deviation(std::span<const double> x);
double correlation(std::span<const double> a, std::span<const double> b);
double first_autocorrelation(std::span<const double> x);

// The statistics of series (logs or cycles), the first being output's: each
// from the functions above. The literal form: test oracle.
std::vector<SeriesStatistics> series_statistics_literal(const std::vector<std::vector<double>>& series);
// The same sums, the same bits, all of a series' sums in two passes over it.
std::vector<SeriesStatistics> series_statistics(const std::vector<std::vector<double>>& series);

// The moments of the variables' levels (all of the same length, output
// first), named by `names`; hp_lambda smooths the cycles. The series are
// taken over and turned into logs and cycles in place.
std::vector<VariableMoments> path_moments(std::vector<std::vector<double>> levels,
                                          const std::vector<std::string>& names, double hp_lambda);

}  // namespace growth
