// egm_labor: the growth model with elastic labor, solved by an endogenous-grid
// stage with labor fixed at its steady-state level, then alternating Bellman
// steps and endogenous-grid stages that read labor from the labor policy.
#include "apps/egm_labor/stage_sequence.hpp"
#include "common/grid_size.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "labor/run_results_labor.hpp"

namespace {

using namespace growth;
using namespace growth::egm_labor;

void run(TextSink& console, const Model& model) {
    const std::int32_t nk = model.nk();

    RunClock clock;
    begin_run(console, clock, model, parse_layout("41F20.10"), true);

    // g_l holds zeros: the first Bellman step measures its labor change against them.
    Policies policies = make_policies(model);
    Table endo_capital = make_table(nk, model.nz());
    solve_egm_labor(model, console, policies.value, policies.g_l, policies.g_k, policies.g_c, endo_capital, model.grid,
                    nk, model.chain);

    report_elapsed(console, run_elapsed(clock));

    endo_capital = Table{};
    report_accuracy_labor(console, model, policies);
    write_solution_labor(policies);

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "egm_labor",
        "Solves the stochastic growth model with elastic labor: an endogenous-grid stage with labor fixed at\n"
        "its steady-state level, then Bellman steps alternating with endogenous-grid stages on the labor policy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt",
        growth::ModelVariant::WithLabor, growth::nk_build};
    return growth::program_main(argc, argv, info, run);
}
