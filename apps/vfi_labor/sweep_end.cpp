#include "apps/vfi_labor/sweep_end.hpp"

#include <cmath>
#include <string>

#include "common/calibration.hpp"
#include "common/free_form.hpp"
#include "common/solver_error.hpp"
#include "labor/period_payoff.hpp"

namespace growth {

namespace {

double largest_difference(const Table& a, const Table& b) {
    double largest = 0.0;
    for (std::size_t q = 0; q < a.data.size(); ++q) {
        const double d = std::fabs(a.data[q] - b.data[q]);
        if (std::isnan(d)) return d;
        if (d > largest) largest = d;
    }
    return largest;
}

}  // namespace

SweepChange sweep_change(const Table& new_value, const Table& value, const Table& new_labor, const Table& g_l) {
    return SweepChange{largest_difference(new_value, value), largest_difference(new_labor, g_l)};
}

bool report_sweep(TextSink& console, std::int32_t sweep, const SweepChange& change) {
    write_free_form(console,
                    {"Iteration =", sweep, "sup_norm =", change.sup_norm, "and labor change", change.labor_change});
    if (std::isnan(change.sup_norm))
        throw SolverDiverged("iterate_value_labor: the sup norm of sweep " + std::to_string(sweep) +
                             " is not a number; the iteration cannot converge");
    return change.sup_norm < calibration.tolerance;
}

void finish_value_labor(TextSink& console, double sup_norm, Table& g_c, const Table& g_k, const Table& g_l,
                        const double* grid, std::int32_t nk, const std::vector<double>& z) {
    blank_record(console);
    write_free_form(console, {"Successfully converged with sup_norm ", sup_norm});
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= g_c.nz; ++j)
            g_c(i, j) = consumption_with_labor(grid[i - 1], z[j - 1], g_l(i, j), g_k(i, j));
}

}  // namespace growth
