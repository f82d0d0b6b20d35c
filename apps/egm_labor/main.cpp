// egm_labor: the growth model with elastic labor, solved by an endogenous-grid
// stage with labor fixed at its steady-state level, then alternating Bellman
// steps and endogenous-grid stages that read labor from the labor policy.
#include <utility>

#include "apps/egm_labor/stage_sequence.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/run_solution_hdf5.hpp"
#include "common/solution_analyses.hpp"
#include "labor/run_results_labor.hpp"

namespace {

using namespace growth;
using namespace growth::egm_labor;

void run(TextSink& console, const RunContext& run) {
    const Model& model = run.model;
    const std::int32_t nk = model.nk();

    RunClock clock;
    begin_run(console, clock, model, parse_layout(row_layout(model.nz(), "F20.10")), true, writes_text(run.config));

    // g_l holds zeros: the first Bellman step measures its labor change against them.
    Policies policies = make_policies(model);
    Table endo_capital = make_table(nk, model.nz());
    solve_egm_labor(model, run.settings, console, policies.value, policies.g_k, policies.g_c, policies.g_l,
                    endo_capital);

    run.figures.elapsed_seconds = run_elapsed(clock);
    report_elapsed(console, run.figures.elapsed_seconds);

    endo_capital = Table{};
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
        "egm_labor",
        "Solves the stochastic growth model with elastic labor: an endogenous-grid stage with labor fixed at\n"
        "its steady-state level, then Bellman steps alternating with endogenous-grid stages on the labor policy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt",
        growth::ModelVariant::WithLabor};
    return growth::program_main(argc, argv, info, run);
}
