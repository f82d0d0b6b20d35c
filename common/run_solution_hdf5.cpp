/*
 * Takes over a run's tables by move and later passes pointers to them, with the model's grid and
 * chain, to the writer of solution.h5.
 */
#include "common/run_solution_hdf5.hpp"

#include "common/analysis_datasets.hpp"
#include "common/solution_hdf5.hpp"

#include <utility>

namespace growth {

void keep_solution_for_hdf5(const RunContext& run, Policies&& policies, Table&& euler_errors) {
    // The caller's tables are moved from, so nothing may rely on their contents afterwards.
    run.solution.policies = std::move(policies);
    run.solution.euler_errors = std::move(euler_errors);
    run.solution.kept = true;
}

void write_run_solution_hdf5(const Model& model, const RunConfig& run_config, const RunFigures& figures,
                             const KeptSolution& solution) {
    const ConfigEntries config = config_entries(run_config);
    const Policies& policies = solution.policies;
    const Table& euler_errors = solution.euler_errors;
    SolutionContents contents;
    contents.tables.emplace_back("value", &policies.value);
    // An empty g_l is left out of the list rather than passed on as a table without data.
    if (!policies.g_l.data.empty()) contents.tables.emplace_back("g_l", &policies.g_l);
    contents.tables.emplace_back("g_k", &policies.g_k);
    contents.tables.emplace_back("g_c", &policies.g_c);
    contents.tables.emplace_back("euler_errors", &euler_errors);
    contents.grid = &model.grid.points;
    contents.z = &model.chain.z;
    contents.transition = &model.chain.transition;
    // contents holds addresses only, so config is a named local that lives until the write below
    // has returned.
    contents.config = &config;
    contents.figures = &figures;
    write_solution_hdf5("solution.h5", contents, analysis_datasets(figures, solution.distribution));
}

}  // namespace growth
