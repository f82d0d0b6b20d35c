#include "nolabor/run_results_nolabor.hpp"

#include "common/accuracy_summary.hpp"
#include "common/calibration.hpp"
#include "common/solution_files.hpp"
#include "nolabor/euler_errors_nolabor.hpp"

namespace growth {

void report_accuracy_nolabor(TextSink& console, const Table& value, const Table& g_k, const Table& g_c,
                             const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain, double k_ss) {
    Table euler_errors = make_table(nk, calibration.nz);
    euler_errors_nolabor(euler_errors, value, g_k, g_c, grid.points.data(), nk, chain.z, chain.transition);
    simulate_accuracy(console, euler_errors, g_k, grid.points.data(), nk, chain.transition, chain.transition_cdf,
                      k_ss);
}

void write_solution_nolabor(const Table& value, const Table& g_c, const Table& g_k, const RecordLayout& layout) {
    const TableFile files[] = {{"value.txt", &value, layout}, {"g_c.txt", &g_c, layout}, {"g_k.txt", &g_k, layout}};
    write_table_files(files);
}

}  // namespace growth
