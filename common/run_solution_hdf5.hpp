// solution.h5 of a run (output_format "hdf5" or "both"): the tables, the
// grid, the chain, the configuration and the run's final figures.
#pragma once

#include "common/model.hpp"
#include "common/program_main.hpp"

namespace growth {

// The run's solution, handed to the frame, which writes solution.h5 once the
// figures are final (write_run_solution_hdf5).
void keep_solution_for_hdf5(const RunContext& run, Policies&& policies, Table&& euler_errors);

// solution.h5 from the kept solution, the model, the configuration and the figures.
void write_run_solution_hdf5(const Model& model, const RunConfig& config, const RunFigures& figures,
                             const KeptSolution& solution);

// Whether the run writes the text files, and whether solution.h5.
inline bool writes_text(const RunConfig& config) {
    return config.output_format != OutputFormat::Hdf5;
}
inline bool writes_hdf5(const RunConfig& config) {
    return config.output_format != OutputFormat::Text;
}

}  // namespace growth
