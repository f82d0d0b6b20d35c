// egm_nolabor: the growth model with labor fixed, solved by the endogenous-grid
// method; reports the accuracy and writes the solution.
#include <utility>

#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/run_solution_hdf5.hpp"
#include "common/solution_analyses.hpp"
#include "nolabor/run_results_nolabor.hpp"
#include "nolabor/starting_values_nolabor.hpp"

namespace {

// Solves the model in place: the starting values go into the same policies object that the
// iteration overwrites with the solution, and the accuracy report, the analyses and the output all
// read it from there.
void run(growth::TextSink& console, const growth::RunContext& run) {
    using namespace growth;
    const Model& model = run.model;
    using namespace growth::egm_nolabor;
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.nz();

    RunClock clock;
    begin_run(console, clock, model, parse_layout(row_layout(model.nz(), "F20.10")), false, writes_text(run.config));

    Policies policies = make_policies(model);
    // The steady-state value -u(c_ss)/(1-beta), rising by 1/1000 per grid index.
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            policies.value(i, j) = static_cast<double>(i) / 1000.0 - egm_nolabor_start_offset(model);
    // The starting value has to rise with the capital index, because consumption comes from the
    // slope of the continuation value to the power -1/tau: a constant start would have slope 0 and
    // give no finite consumption. If the iteration throws, nothing below runs, so no accuracy is
    // reported and no solution written.
    iterate_egm_nolabor(model, run.settings, console, policies.value, policies.g_k, policies.g_c);

    // Read before the accuracy report and the output, so the figure leaves their time out.
    run.figures.elapsed_seconds = run_elapsed(clock);
    report_elapsed(console, run.figures.elapsed_seconds);

    AccuracyReport accuracy = report_accuracy_nolabor(console, model, policies, writes_text(run.config));
    run.figures.mean_euler_error = accuracy.summary.mean_path_error;
    run.figures.max_euler_error = accuracy.summary.max_grid_error;
    run.figures.grid_edge_lower = accuracy.summary.lower_edge_periods;
    run.figures.grid_edge_upper = accuracy.summary.upper_edge_periods;
    report_analyses(console, run, policies);
    if (writes_text(run.config)) write_solution_nolabor(policies, parse_layout("5F20.10"));
    // Has to stay last: it moves the policies and the signed errors away, and the analyses and the
    // text output above still read the policies.
    if (writes_hdf5(run.config)) keep_solution_for_hdf5(run, std::move(policies), std::move(accuracy.signed_errors));
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "egm_nolabor",
        "Solves the stochastic growth model with labor fixed by the endogenous-grid method on a\n"
        "capital grid, and reports its accuracy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_c.txt g_k.txt",
        growth::ModelVariant::NoLabor};
    return growth::program_main(argc, argv, info, run);
}
