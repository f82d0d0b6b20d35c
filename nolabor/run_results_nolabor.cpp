/*
 * Computes Euler errors for the shared accuracy report and, separately, lists the solution tables
 * for the shared file writer, in the layout the caller chose.
 */
#include "nolabor/run_results_nolabor.hpp"

#include <utility>

#include "common/accuracy_summary.hpp"
#include "common/model.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"
#include "nolabor/euler_errors_nolabor.hpp"

namespace growth {

AccuracyReport report_accuracy_nolabor(TextSink& console, const Model& model, const Policies& policies,
                                       bool text_files) {
    Table euler_errors = make_table(model.nk(), model.nz());
    compute_euler_errors_nolabor(model, euler_errors, policies.g_k, policies.g_c);
    // The error table is given up here, so nothing may read it after this call.
    return report_grid_accuracy(console, model, policies, std::move(euler_errors), text_files);
}

void write_solution_nolabor(const Policies& policies, const RecordLayout& layout) {
    const Table& value = policies.value;
    const Table& g_c = policies.g_c;
    const Table& g_k = policies.g_k;
    // The entries take the addresses of tables inside policies, in the order written.
    const TableFile files[] = {{"value.txt", &value, layout}, {"g_c.txt", &g_c, layout}, {"g_k.txt", &g_k, layout}};
    write_table_files(files);
}

}  // namespace growth
