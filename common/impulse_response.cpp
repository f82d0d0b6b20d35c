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

// The log of each variable at each cell of the grid (by columns), from the
// cell's capital, shock and choices.
std::vector<std::vector<double>> cell_logs(const Model& model, const Policies& policies) {
    const std::size_t variables = period_variables(model);
    const bool labor = model.variant == ModelVariant::WithLabor;
    std::vector<std::vector<double>> logs(variables, std::vector<double>(policies.g_k.data.size()));
    for (std::int32_t j = 1; j <= model.nz(); ++j)
        for (std::int32_t i = 1; i <= model.nk(); ++i) {
            const PeriodFigures f =
                period_figures(model, model.grid.points[static_cast<std::size_t>(i) - 1],
                               model.chain.z[static_cast<std::size_t>(j) - 1], policies.g_k(i, j),
                               labor ? policies.g_l(i, j) : 1.0);
            const std::size_t cell = policies.g_k.offset(i, j);
            for (std::size_t v = 0; v < variables; ++v) logs[v][cell] = std::log(period_value(f, v));
        }
    return logs;
}

// The expected value of a cell figure under a signed measure. Cells without
// mass add nothing, also where the figure is not a number (a log of a
// negative investment the economy never reaches).
double expectation(const std::vector<double>& measure, const std::vector<double>& figure) {
    double sum = 0.0;
    for (std::size_t cell = 0; cell < measure.size(); ++cell)
        if (measure[cell] != 0.0) sum += measure[cell] * figure[cell];
    return sum;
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

    const std::vector<std::vector<double>> logs = cell_logs(model, policies);
    for (std::size_t v = 0; v < logs.size(); ++v) irf.names.emplace_back(period_variable_names[v]);
    irf.responses.assign(logs.size(), {});

    std::vector<double> difference(policies.g_k.data.size(), 0.0), scratch(difference.size()), next(difference.size());
    place_capital(difference, lottery, model.grid.points, start_capital, irf.shock_state, 1.0);
    place_capital(difference, lottery, model.grid.points, start_capital, irf.base_state, -1.0);
    for (std::int64_t t = 0; t < periods; ++t) {
        if (t > 0) {
            advance_distribution(lottery, model.chain.transition, difference, scratch, next);
            difference.swap(next);
        }
        for (std::size_t v = 0; v < logs.size(); ++v) irf.responses[v].push_back(100.0 * expectation(difference, logs[v]));
    }
    return irf;
}

}  // namespace growth
