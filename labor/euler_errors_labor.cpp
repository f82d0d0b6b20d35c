#include "labor/euler_errors_labor.hpp"
#include "common/real_power.hpp"

#include <cmath>

#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"
#include "labor/utility_labor.hpp"

namespace growth {

void compute_euler_errors_labor(const Model& model, Table& euler_errors, const Table& g_k, const Table& g_c,
                                const Table& g_l) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = model.calibration.nz;
    Table c_next = make_table(nk, nz);
    Table l_next = make_table(nk, nz);
    Table marginal = make_table(nk, nz);
    Table c_implied = make_table(nk, nz);

    // Every entry of each table on its own, so the OpenMP build splits the
    // loops over threads with the same bits.
    SOLVER_OMP(omp parallel)
    {
        // Tomorrow's consumption and labor at the capital chosen today.
        SOLVER_OMP(omp for schedule(dynamic))
        for (std::int32_t j = 1; j <= nz; ++j) {
            interp_linear_many(points, g_c.column(j).data(), g_k.column(j).data(), nk, c_next.column(j).data());
            interp_linear_many(points, g_l.column(j).data(), g_k.column(j).data(), nk, l_next.column(j).data());
        }

        SOLVER_OMP(omp for schedule(static))
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                const double a = (std::exp(z[j - 1]) * model.calibration.alpha) *
                                 real_power(g_k(i, j), model.derived.alpha_minus_one);
                const double gross_return =
                    (real_power(l_next(i, j), model.derived.one_minus_alpha) * a + 1.0) - model.calibration.delta;
                marginal(i, j) = marginal_utility_labor(model, c_next(i, j), l_next(i, j)) * gross_return;
            }
        }

        // The term for next state m uses the policies chosen at (k_i, z_m), as the
        // marginal table is indexed; today's labor comes from g_l itself.
        SOLVER_OMP(omp for schedule(static))
        for (std::int32_t i = 1; i <= nk; ++i) {
            for (std::int32_t j = 1; j <= nz; ++j) {
                double sum = 0.0;
                for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * marginal(i, m);
                c_implied(i, j) = consumption_at_marginal_utility_labor(model, model.calibration.beta * sum, g_l(i, j));
                euler_errors(i, j) = 1.0 - c_implied(i, j) / g_c(i, j);
            }
        }
    }
}

void euler_errors_labor(const Model& model, Table& euler_errors, const Table& /*value*/, const Table& g_k,
                        const Table& g_c, const Table& g_l) {
    compute_euler_errors_labor(model, euler_errors, g_k, g_c, g_l);
    write_table_file("euler_errors.txt", euler_errors, parse_layout(row_layout(euler_errors.nz, "F20.10")));
}

}  // namespace growth
