// solution.h5 of a run (output_format "hdf5" or "both"): the tables, the
// grid, the chain, the configuration and the run's figures so far.
#pragma once

#include "common/model.hpp"
#include "common/program_main.hpp"

namespace growth {

void write_run_solution_hdf5(const RunContext& run, const Policies& policies, const Table& euler_errors);

// Whether the run writes the text files, and whether solution.h5.
inline bool writes_text(const RunConfig& config) {
    return config.output_format != OutputFormat::Hdf5;
}
inline bool writes_hdf5(const RunConfig& config) {
    return config.output_format != OutputFormat::Text;
}

}  // namespace growth
