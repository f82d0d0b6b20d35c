// vfi_labor: the growth model with elastic labor, solved by value-function
// iteration on the capital grid; reports the accuracy of the solution and
// writes it to files in the current directory.
#include "apps/vfi_labor/iterate_value_labor.hpp"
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
using namespace growth::vfi_labor;

void run(TextSink& console) {
    RunClock clock;
    const ShockChain chain = begin_run(console, clock, ModelVariant::WithLabor, parse_layout("9F20.10"), true);

    const std::int32_t nk = nk_build;
    CapitalGrid grid;
    grid.points.resize(static_cast<std::size_t>(nk));
    Table value = make_table(nk, calibration.nz);
    // g_l starts at zero: the labor change printed after the first sweep is
    // measured against it. Nothing else reads it before the solve fills it.
    Table g_l = make_table(nk, calibration.nz);
    Table g_k = make_table(nk, calibration.nz);
    Table g_c = make_table(nk, calibration.nz);
    build_capital_grid(console, grid, calibration.grid_coverage, nk, steady_state_labor.k_ss);

    value.data.assign(value.data.size(), initial_value_vfi_labor);
    iterate_value_labor(console, value, g_k, g_c, g_l, grid.points.data(), nk, chain.z, chain.transition);

    report_elapsed(console, run_elapsed(clock));

    report_accuracy_labor(console, value, g_k, g_c, g_l, grid, nk, chain, steady_state_labor.k_ss);
    write_solution_labor(value, g_l, g_k, g_c);

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "vfi_labor",
        "Solves the stochastic growth model with elastic labor by value-function iteration\n"
        "on a capital grid, with labor from the intratemporal condition.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt",
    };
    return growth::program_main(argc, argv, info, run);
}
