// The result files of the analyses: moments.txt, irf.txt and
// distribution.txt, each a few lines saying what it holds, then a table.
#pragma once

#include <string>
#include <vector>

#include "common/analysis_figures.hpp"
#include "common/table.hpp"

namespace growth {

inline constexpr const char* moments_file = "moments.txt";
inline constexpr const char* irf_file = "irf.txt";
inline constexpr const char* distribution_file = "distribution.txt";

// One row per variable: its name, the mean of its level, then the standard
// deviation (percent), relative standard deviation, autocorrelation and
// correlation with output of its logs, and the same of its HP cycles.
void write_moments_file(const MomentsFigures& moments);

// One row per period from 0 (the impact): the responses in percent.
void write_irf_file(const ImpulseResponseFigures& irf);

// The figures, then one row per capital point: the point, its share of the
// mass (all states) and the mass in each state.
void write_distribution_file(const DistributionFigures& figures, const Table& mass, const std::vector<double>& points);

}  // namespace growth
