// egm_nolabor: the growth model with labor fixed, solved by the endogenous-grid
// method; reports the accuracy and writes the solution.
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "common/accuracy_summary.hpp"
#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/grid_size.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "common/solution_files.hpp"
#include "common/table.hpp"
#include "nolabor/euler_errors_nolabor.hpp"

namespace {

void run(growth::TextSink& console) {
    using namespace growth;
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
    const double* points = grid.points.data();

    // The steady-state value -u(c_ss)/(1-beta), rising by 1/1000 per grid index.
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            value(i, j) = static_cast<double>(i) / 1000.0 - initial_value_egm_nolabor_offset;
    iterate_egm_nolabor(console, value, g_k, g_c, grid, nk, chain.z, chain.transition);

    report_elapsed(console, run_elapsed(clock));

    Table euler_errors = make_table(nk, nz);
    euler_errors_nolabor(euler_errors, value, g_k, g_c, points, nk, chain.z, chain.transition);
    simulate_accuracy(console, euler_errors, g_k, points, nk, chain.transition, chain.transition_cdf, ss.k_ss);

    const RecordLayout layout = parse_layout("5F20.10");
    write_table_file("value.txt", value, layout);
    write_table_file("g_c.txt", g_c, layout);
    write_table_file("g_k.txt", g_k, layout);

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
