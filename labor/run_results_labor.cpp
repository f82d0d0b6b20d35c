#include "labor/run_results_labor.hpp"

#include "common/accuracy_summary.hpp"
#include "common/calibration.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"
#include "labor/euler_errors_labor.hpp"

namespace growth {

void report_accuracy_labor(TextSink& console, const Table& value, const Table& g_k, const Table& g_c,
                           const Table& g_l, const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain,
                           double k_ss) {
    Table euler_errors = make_table(nk, calibration.nz);
    euler_errors_labor(euler_errors, value, g_k, g_c, g_l, grid.points.data(), nk, chain.z, chain.transition);
    simulate_accuracy(console, euler_errors, g_k, grid.points.data(), nk, chain.transition, chain.transition_cdf,
                      k_ss);
}

void write_solution_labor(const Table& value, const Table& g_l, const Table& g_k, const Table& g_c) {
    const RecordLayout value_layout = parse_layout("41F20.10");
    const RecordLayout policy_layout = parse_layout("41F14.7");
    const TableFile files[] = {{"value.txt", &value, value_layout},
                               {"g_l.txt", &g_l, policy_layout},
                               {"g_k.txt", &g_k, policy_layout},
                               {"g_c.txt", &g_c, policy_layout}};
    write_table_files(files);
}

}  // namespace growth
