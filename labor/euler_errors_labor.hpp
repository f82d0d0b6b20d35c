// Euler-equation errors of the model with labor, written to euler_errors.txt.
#pragma once

#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth {

// Fills euler_errors only (no file).
void compute_euler_errors_labor(const Model& model, Table& euler_errors, const Table& g_k, const Table& g_c,
                                const Table& g_l, const double* points, std::int32_t nk, const std::vector<double>& z,
                                const Matrix& transition);

void euler_errors_labor(const Model& model, Table& euler_errors, const Table& value, const Table& g_k, const Table& g_c,
                        const Table& g_l, const double* points, std::int32_t nk, const std::vector<double>& z,
                        const Matrix& transition);

}  // namespace growth
