// egm_nolabor: the growth model with labor fixed, solved by the endogenous-grid
// method; reports the accuracy and writes the solution.
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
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
    using namespace growth::egm_nolabor;
    const std::int32_t nk = nk_build;
    const std::int32_t nz = calibration.nz;
    const SteadyState& ss = steady_state_nolabor;

    RunClock clock;
    const ShockChain chain = begin_run(console, clock, ModelVariant::NoLabor, parse_layout("41F20.10"), false);

    CapitalGrid grid;
    grid.points.assign(static_cast<std::size_t>(nk), 0.0);
    Table value = make_table(nk, nz);
    Table g_k = make_table(nk, nz);
    Table g_c = make_table(nk, nz);
    build_capital_grid(console, grid, calibration.grid_coverage, nk, ss.k_ss);

    // The steady-state value -u(c_ss)/(1-beta), rising by 1/1000 per grid index.
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            value(i, j) = static_cast<double>(i) / 1000.0 - initial_value_egm_nolabor_offset;
    iterate_egm_nolabor(console, value, g_k, g_c, grid, nk, chain.z, chain.transition);

    report_elapsed(console, run_elapsed(clock));

    report_accuracy_nolabor(console, value, g_k, g_c, grid, nk, chain, ss.k_ss);
    write_solution_nolabor(value, g_c, g_k, parse_layout("5F20.10"));

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "egm_nolabor",
        "Solves the stochastic growth model with labor fixed by the endogenous-grid method on a\n"
        "capital grid, and reports its accuracy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_c.txt g_k.txt"};
    return growth::program_main(argc, argv, info, run);
}
