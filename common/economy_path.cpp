/*
 * Steps capital and the shock state forward one period at a time, interpolating the policies at
 * the current capital, and records the figures once the burn-in is over.
 */
#include "common/economy_path.hpp"

#include "common/chain_statistics.hpp"
#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/period_figures.hpp"
#include "common/shock_draw.hpp"

namespace growth {

std::vector<std::vector<double>> simulate_economy(const Model& model, const Policies& policies,
                                                  std::int64_t burn_in, std::int64_t periods,
                                                  UniformDrawState& draws) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const bool labor = model.variant == ModelVariant::WithLabor;
    // The hinted search is used only on increasing nodes; otherwise each period scans the grid.
    const bool sorted = nodes_increasing(points, nk);
    std::int32_t hint = 0;

    const std::size_t variables = period_variables(model);
    std::vector<std::vector<double>> series(variables);
    for (std::vector<double>& s : series) s.reserve(static_cast<std::size_t>(periods));
    double k = model.steady_state.k_ss;
    // States count from 1, hence the j - 1 into z; with 5 states the path starts in state 3.
    std::int32_t j = middle_state(model.nz());
    for (std::int64_t t = 0; t < burn_in + periods; ++t) {
        const std::int32_t s = sorted ? segment_hinted(points, k, nk, hint) : segment_scan(points, k, nk);
        const double k_next = interp_on_segment(points, policies.g_k.column(j).data(), k, s);
        const double l = labor ? interp_on_segment(points, policies.g_l.column(j).data(), k, s) : 1.0;
        if (t >= burn_in) {
            const PeriodFigures f = period_figures(model, k, model.chain.z[static_cast<std::size_t>(j) - 1], k_next, l);
            for (std::size_t v = 0; v < variables; ++v) series[v].push_back(period_value(f, v));
        }
        // Burn-in periods draw too, so a call takes burn_in + periods draws from the caller's
        // generator.
        const float u = uniform_draw(draws);
        // The state moves only after k_next and the figures, which belong to the current one.
        j = next_shock_state(model.chain.transition_cdf, j, static_cast<double>(u));
        k = k_next;
    }
    return series;
}

}  // namespace growth
