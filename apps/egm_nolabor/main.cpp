// egm_nolabor: the growth model with labor fixed, solved by the endogenous-grid
// method; reports the accuracy and writes the solution.
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "common/grid_size.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "nolabor/run_results_nolabor.hpp"

namespace {

void run(growth::TextSink& console, const growth::Model& model) {
    using namespace growth;
    using namespace growth::egm_nolabor;
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.nz();

    RunClock clock;
    begin_run(console, clock, model, parse_layout("41F20.10"), false);

    Policies policies = make_policies(model);
    // The steady-state value -u(c_ss)/(1-beta), rising by 1/1000 per grid index.
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            policies.value(i, j) = static_cast<double>(i) / 1000.0 - model.start.egm_nolabor_offset;
    iterate_egm_nolabor(model, console, policies.value, policies.g_k, policies.g_c, model.grid, nk, model.chain.z,
                        model.chain.transition);

    report_elapsed(console, run_elapsed(clock));

    report_accuracy_nolabor(console, model, policies);
    write_solution_nolabor(policies, parse_layout("5F20.10"));

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "egm_nolabor",
        "Solves the stochastic growth model with labor fixed by the endogenous-grid method on a\n"
        "capital grid, and reports its accuracy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_c.txt g_k.txt",
        growth::ModelVariant::NoLabor, growth::nk_build};
    return growth::program_main(argc, argv, info, run);
}
