// vfi_nolabor: the growth model with labor fixed, solved by value-function
// iteration on the capital grid; reports the accuracy and writes the solution.
#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"
#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/grid_size.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/table.hpp"
#include "nolabor/run_results_nolabor.hpp"

namespace {

void run(growth::TextSink& console) {
    using namespace growth;
    using namespace growth::vfi_nolabor;
    const std::int32_t nk = nk_build;
    const std::int32_t nz = calibration.nz;
    const SteadyState& ss = steady_state_nolabor;

    RunClock clock;
    const ShockChain chain = begin_run(console, clock, ModelVariant::NoLabor, parse_layout("9F20.10"), true);

    CapitalGrid grid;
    grid.points.assign(static_cast<std::size_t>(nk), 0.0);
    Table value = make_table(nk, nz);
    Table g_k = make_table(nk, nz);
    Table g_c = make_table(nk, nz);
    build_capital_grid(console, grid, calibration.grid_coverage, nk, ss.k_ss);
    const double* points = grid.points.data();

    // (1-beta)*u(c_ss) everywhere.
    for (double& v : value.data) v = initial_value_vfi_nolabor;
    iterate_value_nolabor(console, value, g_k, g_c, points, nk, chain.z, chain.transition);

    report_elapsed(console, run_elapsed(clock));

    report_accuracy_nolabor(console, value, g_k, g_c, grid, nk, chain, ss.k_ss);
    write_solution_nolabor(value, g_c, g_k, parse_layout("41F20.10"));

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "vfi_nolabor",
        "Solves the stochastic growth model with labor fixed by value-function iteration on a\n"
        "capital grid, with a refinement between grid points, and reports its accuracy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_c.txt g_k.txt"};
    return growth::program_main(argc, argv, info, run);
}
