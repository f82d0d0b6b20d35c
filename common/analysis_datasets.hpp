// The analyses of a run as datasets of solution.h5: "moments" (variable x
// statistic), "irf" (period x variable) and "distribution" (capital point x
// shock state), each with its figures as attributes.
#pragma once

#include <vector>

#include "common/run_summary.hpp"
#include "common/solution_hdf5.hpp"
#include "common/table.hpp"

namespace growth {

// The statistics of each row of "moments", in order.
inline constexpr const char* moment_statistics[] = {
    "mean", "std", "relative_std", "autocorrelation", "correlation_with_y",
    "hp_std", "hp_relative_std", "hp_autocorrelation", "hp_correlation_with_y"};

// The datasets of the analyses the figures hold; `distribution` the ergodic
// distribution's masses (empty when it was not computed).
std::vector<SolutionDataset> analysis_datasets(const RunFigures& figures, const Table& distribution);

}  // namespace growth
