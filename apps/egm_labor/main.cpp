// egm_labor: the growth model with elastic labor, solved by an endogenous-grid
// stage with labor fixed at its steady-state level, then alternating Bellman
// steps and endogenous-grid stages that read labor from the labor policy.
#include "apps/egm_labor/stage_sequence.hpp"
#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/grid_size.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/table.hpp"
#include "labor/run_results_labor.hpp"

namespace {

using namespace growth;
using namespace growth::egm_labor;

void run(TextSink& console) {
    const std::int32_t nk = nk_build;
    const std::int32_t nz = calibration.nz;
    const SteadyState& ss = steady_state_labor;

    RunClock clock;
    const ShockChain chain = begin_run(console, clock, ModelVariant::WithLabor, parse_layout("41F20.10"), true);

    CapitalGrid grid;
    grid.points.assign(static_cast<std::size_t>(nk), 0.0);
    Table value = make_table(nk, nz);
    // Zeros: the first Bellman step measures its labor change against them.
    Table g_l = make_table(nk, nz);
    Table g_k = make_table(nk, nz);
    Table g_c = make_table(nk, nz);
    Table endo_capital = make_table(nk, nz);
    build_capital_grid(console, grid, calibration.grid_coverage, nk, ss.k_ss);

    solve_egm_labor(console, value, g_l, g_k, g_c, endo_capital, grid, nk, chain);

    report_elapsed(console, run_elapsed(clock));

    endo_capital = Table{};
    report_accuracy_labor(console, value, g_k, g_c, g_l, grid, nk, chain, ss.k_ss);
    write_solution_labor(value, g_l, g_k, g_c);

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "egm_labor",
        "Solves the stochastic growth model with elastic labor: an endogenous-grid stage with labor fixed at\n"
        "its steady-state level, then Bellman steps alternating with endogenous-grid stages on the labor policy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt"};
    return growth::program_main(argc, argv, info, run);
}
