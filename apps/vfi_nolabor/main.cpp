// vfi_nolabor: the growth model with labor fixed, solved by value-function
// iteration on the capital grid; reports the accuracy and writes the solution.
#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"
#include "common/grid_size.hpp"
#include "common/model.hpp"
#include "common/program_main.hpp"
#include "common/record_layout.hpp"
#include "common/run_frame.hpp"
#include "nolabor/run_results_nolabor.hpp"

namespace {

// Handed to program_main as the callback that does the work. The steps share one set of policies:
// the iteration starts from its value table and fills all three tables, which the accuracy report
// and the solution files then read, so the order matters.
void run(growth::TextSink& console, const growth::Model& model) {
    using namespace growth;
    using namespace growth::vfi_nolabor;

    RunClock clock;
    begin_run(console, clock, model, parse_layout("9F20.10"), true);

    Policies policies = make_policies(model);
    // (1-beta)*u(c_ss) everywhere.
    for (double& v : policies.value.data) v = model.start.vfi_nolabor;
    // Returns only once the sup norm is below the tolerance. Otherwise it throws, and since
    // nothing here catches that, no accuracy or solution is written for an unfinished iteration.
    iterate_value_nolabor(model, console, policies.value, policies.g_k, policies.g_c, model.grid.points.data(),
                          model.nk(), model.chain.z, model.chain.transition);

    // Taken before the accuracy report and the writing of files, so that neither counts in the
    // reported time.
    report_elapsed(console, run_elapsed(clock));

    report_accuracy_nolabor(console, model, policies);
    write_solution_nolabor(policies, parse_layout("41F20.10"));

    end_run(console);
}

}  // namespace

int main(int argc, char** argv) {
    const growth::ProgramInfo info{
        "vfi_nolabor",
        "Solves the stochastic growth model with labor fixed by value-function iteration on a\n"
        "capital grid, with a refinement between grid points, and reports its accuracy.",
        "Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_c.txt g_k.txt",
        growth::ModelVariant::NoLabor, growth::nk_build};
    return growth::program_main(argc, argv, info, run);
}
