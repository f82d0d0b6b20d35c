// vfi_labor: the growth model with elastic labor, solved by value-function
// iteration on the capital grid; reports the accuracy of the solution and
// writes it to files in the current directory.
#include <utility>

#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/run_solution_hdf5.hpp"
#include "common/solution_analyses.hpp"
#include "labor/run_results_labor.hpp"
#include "labor/starting_values_labor.hpp"

namespace {

using namespace growth;
using namespace growth::vfi_labor;

void run(TextSink& console, const RunContext& run) {
    const Model& model = run.model;
    RunClock clock;
    begin_run(console, clock, model, parse_layout("9F20.10"), true, writes_text(run.config));

    // g_l starts at zero: the labor change printed after the first sweep is
    // measured against it. Nothing else reads it before the solve fills it.
    Policies policies = make_policies(model);
    policies.value.data.assign(policies.value.data.size(), vfi_labor_start(model));
    iterate_value_labor(model, run.settings, console, policies.value, policies.g_k, policies.g_c, policies.g_l);

    run.figures.elapsed_seconds = run_elapsed(clock);
    report_elapsed(console, run.figures.elapsed_seconds);

    AccuracyReport accuracy = report_accuracy_labor(console, model, policies, writes_text(run.config));
    run.figures.mean_euler_error = accuracy.summary.mean_path_error;
    run.figures.max_euler_error = accuracy.summary.max_grid_error;
    run.figures.grid_edge_lower = accuracy.summary.lower_edge_periods;
    run.figures.grid_edge_upper = accuracy.summary.upper_edge_periods;
    report_analyses(console, run, policies);
    if (writes_text(run.config)) write_solution_labor(policies);
    if (writes_hdf5(run.config)) keep_solution_for_hdf5(run, std::move(policies), std::move(accuracy.signed_errors));
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "vfi_labor",
        "Solves the stochastic growth model with elastic labor by value-function iteration\n"
        "on a capital grid, with labor from the intratemporal condition.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt",
        growth::ModelVariant::WithLabor,
    };
    return growth::program_main(argc, argv, info, run);
}
