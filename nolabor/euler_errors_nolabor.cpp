#include "nolabor/euler_errors_nolabor.hpp"
#include "common/real_power.hpp"

#include <cmath>

#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/record_layout.hpp"
#include "common/solution_files.hpp"

namespace growth {

void compute_euler_errors_nolabor(const Model& model, Table& euler_errors, const Table& g_k, const Table& g_c,
                                  const double* points, std::int32_t nk, const std::vector<double>& z,
                                  const Matrix& transition) {
    const std::int32_t nz = model.calibration.nz;
    const double alpha = model.calibration.alpha;
    const double beta = model.calibration.beta;
    const double delta = model.calibration.delta;

    // Next consumption: the consumption policy of each state at the capital chosen there.
    Table c_next = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j)
        interp_linear_many(points, g_c.column(j).data(), g_k.column(j).data(), nk, c_next.column(j).data());

    // Marginal terms: c_next^-2 is an integer power, 1/(c*c); the return uses a real power.
    Table marginal = make_table(nk, nz);
    for (std::int32_t i = 1; i <= nk; ++i) {
        for (std::int32_t j = 1; j <= nz; ++j) {
            const double t = real_power(g_k(i, j), model.derived.alpha_minus_one);
            const double gross_return = ((std::exp(z[j - 1]) * alpha) * t + 1.0) - delta;
            const double c = c_next(i, j);
            const double marginal_utility =
                model.derived.tau_is_two ? 1.0 / (c * c) : real_power(c, -model.calibration.tau);
            marginal(i, j) = marginal_utility * gross_return;
        }
    }

    // The term of next state m is built from the policy chosen at (k_i, z_m) of
    // the same row, not from the capital chosen at (k_i, z_j).
    for (std::int32_t i = 1; i <= nk; ++i) {
        for (std::int32_t j = 1; j <= nz; ++j) {
            double sum = 0.0;
            for (std::int32_t m = 1; m <= nz; ++m) sum = sum + transition(j, m) * marginal(i, m);
            const double c_implied = real_power(beta * sum, model.derived.minus_inv_tau);
            euler_errors(i, j) = 1.0 - c_implied / g_c(i, j);
        }
    }
}

void euler_errors_nolabor(const Model& model, Table& euler_errors, const Table& /*value*/, const Table& g_k,
                          const Table& g_c, const double* points, std::int32_t nk, const std::vector<double>& z,
                          const Matrix& transition) {
    compute_euler_errors_nolabor(model, euler_errors, g_k, g_c, points, nk, z, transition);
    write_table_file("euler_errors.txt", euler_errors, parse_layout(row_layout(euler_errors.nz, "F20.10")));
}

}  // namespace growth
