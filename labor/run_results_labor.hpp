// What both labor programs do after their solve: the accuracy report and the
// solution files.
#pragma once

#include <cstdint>

#include "common/accuracy_summary.hpp"
#include "common/model.hpp"
#include "common/text_sink.hpp"

namespace growth {

// Euler errors on the grid (written to euler_errors.txt), then the
// simulated-path summary from the steady state.
// euler_errors.txt only with text_files.
AccuracyReport report_accuracy_labor(TextSink& console, const Model& model, const Policies& policies,
                                     bool text_files = true);

// value.txt (41F20.10), then g_l.txt, g_k.txt and g_c.txt (41F14.7).
void write_solution_labor(const Policies& policies);

}  // namespace growth
