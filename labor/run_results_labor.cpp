/*
 * Passes solved policies to the shared reporting and file-writing code: one function computes the
 * Euler errors the report needs, the other pairs each table with a file name and layout.
 */
#include "labor/run_results_labor.hpp"

#include <utility>

#include "common/accuracy_summary.hpp"
#include "common/model.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"
#include "labor/euler_errors_labor.hpp"

namespace growth {

AccuracyReport report_accuracy_labor(TextSink& console, const Model& model, const Policies& policies, bool text_files) {
    Table euler_errors = make_table(model.nk(), model.nz());
    // All three policies are Tables, so swapping them would still compile; the order is capital,
    // consumption, labor.
    compute_euler_errors_labor(model, euler_errors, policies.g_k, policies.g_c, policies.g_l);
    return report_grid_accuracy(console, model, policies, std::move(euler_errors), text_files);
}

void write_solution_labor(const Policies& policies) {
    const Table& value = policies.value;
    const Table& g_l = policies.g_l;
    const Table& g_k = policies.g_k;
    const Table& g_c = policies.g_c;
    const RecordLayout value_layout = parse_layout(row_layout(value.nz, "F20.10"));
    // The column count comes from the value table, so the policy tables must have the same nz.
    const RecordLayout policy_layout = parse_layout(row_layout(value.nz, "F14.7"));
    const TableFile files[] = {{"value.txt", &value, value_layout},
                               {"g_l.txt", &g_l, policy_layout},
                               {"g_k.txt", &g_k, policy_layout},
                               {"g_c.txt", &g_c, policy_layout}};
    write_table_files(files);
}

}  // namespace growth
