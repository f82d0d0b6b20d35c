// Euler-equation errors of the model with labor, written to euler_errors.txt.
#pragma once

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth {

// Fills euler_errors only (no file); the tables are nk x nz on the model's grid.
void compute_euler_errors_labor(const Model& model, Table& euler_errors, const Table& g_k, const Table& g_c,
                                const Table& g_l);

void euler_errors_labor(const Model& model, Table& euler_errors, const Table& value, const Table& g_k, const Table& g_c,
                        const Table& g_l);

}  // namespace growth
