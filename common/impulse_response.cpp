#include "common/impulse_response.hpp"

#include <cmath>
#include <vector>

#include "common/ergodic_distribution.hpp"
#include "common/period_figures.hpp"

namespace growth {

std::int32_t shock_state(const ShockChain& chain, const ChainStatistics& shocks) {
    const auto nz = static_cast<std::int32_t>(chain.z.size());
    const std::int32_t middle = middle_state(nz);
    const double target = chain.z[static_cast<std::size_t>(middle) - 1] + shocks.std;
    std::int32_t best = middle + 1;
    for (std::int32_t m = middle + 2; m <= nz; ++m)
        if (std::fabs(chain.z[static_cast<std::size_t>(m) - 1] - target) <
            std::fabs(chain.z[static_cast<std::size_t>(best) - 1] - target))
            best = m;
    return best;
}

namespace {

// The log of each variable at each cell of the grid, cell by cell (by
// columns, then the variables): log y = z + alpha log k + (1 - alpha) log l
// taken in logs (no powers), c and i from y as period_figures forms them.
std::vector<double> cell_logs(const Model& model, const Policies& policies, std::size_t variables) {
    const bool labor = model.variant == ModelVariant::WithLabor;
    const double alpha = model.calibration.alpha;
    const double kept = 1.0 - model.calibration.delta;
    std::vector<double> log_k(model.grid.points.size());
    for (std::size_t i = 0; i < log_k.size(); ++i) log_k[i] = std::log(model.grid.points[i]);
    std::vector<double> logs(policies.g_k.data.size() * variables);
    for (std::int32_t j = 1; j <= model.nz(); ++j)
        for (std::int32_t i = 1; i <= model.nk(); ++i) {
            const std::size_t cell = policies.g_k.offset(i, j);
            const double k = model.grid.points[static_cast<std::size_t>(i) - 1];
            const double log_l = labor ? std::log(policies.g_l(i, j)) : 0.0;
            const double log_y = model.chain.z[static_cast<std::size_t>(j) - 1] + alpha * log_k[i - 1] +
                                 (1.0 - alpha) * log_l;
            const double investment = policies.g_k(i, j) - kept * k;
            const double values[] = {log_y, std::log(std::exp(log_y) - investment), std::log(investment),
                                     log_k[i - 1], log_l};
            for (std::size_t v = 0; v < variables; ++v) logs[cell * variables + v] = values[v];
        }
    return logs;
}

// The expected value of every variable under a signed measure, in one pass
// over the rows `rows` of each state, outside which the measure is 0.
// Cells without mass add nothing, also where a figure is not a number (a log
// of a negative investment the economy never reaches).
void expectations(const std::vector<double>& measure, const std::vector<double>& logs, std::size_t variables,
                  std::int32_t nk, RowRange rows, double* sums) {
    double s[5] = {};
    for (std::size_t base = 0; base < measure.size(); base += static_cast<std::size_t>(nk))
        for (std::size_t cell = base + static_cast<std::size_t>(rows.first);
             cell < base + static_cast<std::size_t>(rows.end); ++cell) {
            const double m = measure[cell];
            if (m == 0.0) continue;
            const double* f = logs.data() + cell * variables;
            for (std::size_t v = 0; v < variables; ++v) s[v] += m * f[v];
        }
    for (std::size_t v = 0; v < variables; ++v) sums[v] = s[v];
}

}  // namespace

ImpulseResponseFigures impulse_responses(const Model& model, const Policies& policies, const CapitalLottery& lottery,
                                         const ChainStatistics& shocks, double start_capital, std::int64_t periods) {
    ImpulseResponseFigures irf;
    irf.periods = periods;
    irf.base_state = middle_state(model.nz());
    irf.shock_state = shock_state(model.chain, shocks);
    irf.shock = model.chain.z[static_cast<std::size_t>(irf.shock_state) - 1] -
                model.chain.z[static_cast<std::size_t>(irf.base_state) - 1];
    irf.target_shock = shocks.std;
    irf.start_capital = start_capital;

    const std::size_t variables = period_variables(model);
    const std::vector<double> logs = cell_logs(model, policies, variables);
    for (std::size_t v = 0; v < variables; ++v) irf.names.emplace_back(period_variable_names[v]);
    irf.responses.assign(variables, {});

    std::vector<double> difference(policies.g_k.data.size(), 0.0), scratch(difference.size()), next(difference.size());
    place_capital(difference, lottery, model.grid.points, start_capital, irf.shock_state, 1.0);
    place_capital(difference, lottery, model.grid.points, start_capital, irf.base_state, -1.0);
    // The rows where the difference can have mass: at first every row.
    RowRange rows = {0, model.nk()};
    for (std::int64_t t = 0; t < periods; ++t) {
        if (t > 0) {
            rows = advance_distribution(lottery, model.chain.transition, difference, scratch, next);
            difference.swap(next);
        }
        double sums[5];
        expectations(difference, logs, variables, model.nk(), rows, sums);
        for (std::size_t v = 0; v < variables; ++v) irf.responses[v].push_back(100.0 * sums[v]);
    }
    return irf;
}

}  // namespace growth
