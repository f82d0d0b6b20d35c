/*
 * Gathers the tables, grid, chain, configuration and figures of a run by address and hands them to
 * one call that writes solution.h5.
 */
#include "common/run_solution_hdf5.hpp"

#include "common/solution_hdf5.hpp"

namespace growth {

void write_run_solution_hdf5(const RunContext& run, const Policies& policies, const Table& euler_errors) {
    // Needs a name of its own: contents keeps its address until the write below.
    const ConfigEntries config = config_entries(run.config);
    SolutionContents contents;
    contents.tables.emplace_back("value", &policies.value);
    // An empty labor policy is left out of the file.
    if (!policies.g_l.data.empty()) contents.tables.emplace_back("g_l", &policies.g_l);
    contents.tables.emplace_back("g_k", &policies.g_k);
    contents.tables.emplace_back("g_c", &policies.g_c);
    contents.tables.emplace_back("euler_errors", &euler_errors);
    contents.grid = &run.model.grid.points;
    contents.z = &run.model.chain.z;
    contents.transition = &run.model.chain.transition;
    contents.config = &config;
    contents.figures = &run.figures;
    write_solution_hdf5("solution.h5", contents);
}

}  // namespace growth
