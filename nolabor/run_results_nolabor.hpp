// What both no-labor programs do after their solve: the accuracy report and
// the solution files.
#pragma once

#include <cstdint>

#include "common/accuracy_summary.hpp"
#include "common/model.hpp"
#include "common/record_layout.hpp"
#include "common/shock_chain.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth {

// Euler errors on the grid (written to euler_errors.txt), then the
// simulated-path summary from the steady state.
// euler_errors.txt only with text_files.
AccuracyReport report_accuracy_nolabor(TextSink& console, const Model& model, const Policies& policies,
                                       bool text_files = true);

// value.txt, g_c.txt and g_k.txt, in that order, under one layout.
void write_solution_nolabor(const Policies& policies, const RecordLayout& layout);

}  // namespace growth
