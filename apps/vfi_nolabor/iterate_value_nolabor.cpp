#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "apps/vfi_nolabor/value_sweep.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "common/calibration.hpp"
#include "common/formatted.hpp"
#include "common/free_form.hpp"
#include "common/record_layout.hpp"
#include "common/solver_error.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth {

namespace {

template <class Sweep>
void iterate(TextSink& console, Table& value, Table& g_k, Table& g_c, const double* grid, std::int32_t nk,
             const std::vector<double>& z, Sweep sweep_once) {
    const std::int32_t nz = calibration.nz;
    const RecordLayout progress = parse_layout("A11,I4,A18,F16.13");
    // Created once for all sweeps; a policy entry no search writes keeps what
    // an earlier sweep left (0 before the first).
    Table new_value = make_table(nk, nz);
    Table new_policy = make_table(nk, nz);

    double norm = 0.0;
    for (std::int32_t sweep = 1;; ++sweep) {
        sweep_once(sweep, value, new_value, new_policy);
        norm = sup_norm(new_value, value);
        std::copy(new_value.data.begin(), new_value.data.end(), value.data.begin());
        std::copy(new_policy.data.begin(), new_policy.data.end(), g_k.data.begin());
        write_formatted(console, progress, {"Iteration =", sweep, "with sup_norm =", norm});
        if (std::isnan(norm))
            throw SolverDiverged("iterate_value_nolabor: the sup norm of sweep " + std::to_string(sweep) +
                                 " is not a number; the iteration cannot converge");
        if (norm < calibration.tolerance) break;
    }

    blank_record(console);
    write_free_form(console, {"Successfully converged with sup_norm ", norm});

    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) g_c(i, j) = resources_nolabor(grid[i - 1], z[j - 1]) - g_k(i, j);
}

}  // namespace

double sup_norm(const Table& a, const Table& b) {
    double norm = 0.0;
    for (std::size_t e = 0; e < a.data.size(); ++e) {
        const double d = std::fabs(a.data[e] - b.data[e]);
        if (d > norm || std::isnan(d)) norm = d;
        if (std::isnan(norm)) break;
    }
    return norm;
}

void iterate_value_nolabor(TextSink& console, Table& value, Table& g_k, Table& g_c, const double* grid, std::int32_t nk,
                           const std::vector<double>& z, const Matrix& transition) {
    ValueSweepWork work = make_value_sweep_work(grid, nk, z);
    iterate(console, value, g_k, g_c, grid, nk, z,
            [&](std::int32_t sweep, const Table& v, Table& new_value, Table& new_policy) {
                value_sweep_nolabor(work, sweep, v, new_value, new_policy, grid, nk, z, transition);
            });
}

void iterate_value_nolabor_literal(TextSink& console, Table& value, Table& g_k, Table& g_c, const double* grid,
                                   std::int32_t nk, const std::vector<double>& z, const Matrix& transition) {
    iterate(console, value, g_k, g_c, grid, nk, z,
            [&](std::int32_t sweep, const Table& v, Table& new_value, Table& new_policy) {
                value_sweep_nolabor_literal(sweep, v, new_value, new_policy, grid, nk, z, transition);
            });
}

}  // namespace growth
