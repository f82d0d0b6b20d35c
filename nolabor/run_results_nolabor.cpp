#include "nolabor/run_results_nolabor.hpp"

#include "common/accuracy_summary.hpp"
#include "common/model.hpp"
#include "common/solution_files.hpp"
#include "nolabor/euler_errors_nolabor.hpp"

namespace growth {

void report_accuracy_nolabor(TextSink& console, const Model& model, const Policies& policies) {
    const std::int32_t nk = model.nk();
    const CapitalGrid& grid = model.grid;
    const ShockChain& chain = model.chain;
    Table euler_errors = make_table(nk, model.nz());
    euler_errors_nolabor(model, euler_errors, policies.value, policies.g_k, policies.g_c, grid.points.data(), nk,
                         chain.z, chain.transition);
    simulate_accuracy(console, euler_errors, policies.g_k, grid.points.data(), nk, chain.transition,
                      chain.transition_cdf, model.steady_state.k_ss, model.calibration.sim_length);
}

void write_solution_nolabor(const Policies& policies, const RecordLayout& layout) {
    const Table& value = policies.value;
    const Table& g_c = policies.g_c;
    const Table& g_k = policies.g_k;
    const TableFile files[] = {{"value.txt", &value, layout}, {"g_c.txt", &g_c, layout}, {"g_k.txt", &g_k, layout}};
    write_table_files(files);
}

}  // namespace growth
