/*
 * Converts the figures of a run's analyses into named datasets of one common form: dimensions, a
 * flat list of values, labels and scalar attributes. Each builder appends its values with the last
 * dimension running fastest, so the loop order and dims have to agree. analysis_datasets calls a
 * builder just for the figures that are present, and gives an empty list when there are none.
 */
#include "common/analysis_datasets.hpp"

#include <iterator>

namespace growth {

namespace {

SolutionDataset moments_dataset(const MomentsFigures& m) {
    SolutionDataset d;
    d.name = "moments";
    d.dims = {m.variables.size(), std::size(moment_statistics)};
    d.dimensions = "variable, statistic";
    std::vector<std::string> names;
    for (const VariableMoments& v : m.variables) {
        names.push_back(v.name);
        // Nine values per variable, in the order of moment_statistics, which supplies both the
        // labels and the second dimension; a change to one needs the same change in the other. The
        // second variable's log autocorrelation, for example, lands at 1 * 9 + 3 = 12.
        for (const double x : {v.mean, v.logs.std, v.logs.relative_std, v.logs.autocorrelation,
                               v.logs.correlation_with_y, v.hp.std, v.hp.relative_std, v.hp.autocorrelation,
                               v.hp.correlation_with_y})
            d.values.push_back(x);
    }
    d.labels = {{"variables", names},
                {"statistics", std::vector<std::string>(std::begin(moment_statistics), std::end(moment_statistics))}};
    d.attributes = {{"periods", m.periods}, {"burn_in", m.burn_in}, {"hp_lambda", m.hp_lambda}, {"seed", m.seed}};
    return d;
}

SolutionDataset irf_dataset(const ImpulseResponseFigures& irf) {
    SolutionDataset d;
    d.name = "irf";
    d.dims = {static_cast<std::size_t>(irf.periods), irf.names.size()};
    d.dimensions = "period, variable";
    // The responses are stored by variable but written by period, so every response needs at least
    // irf.periods entries. With three variables, the third period of the second one lands at 2 * 3
    // + 1 = 7.
    for (std::size_t t = 0; t < static_cast<std::size_t>(irf.periods); ++t)
        for (const std::vector<double>& response : irf.responses) d.values.push_back(response[t]);
    d.labels = {{"variables", irf.names}};
    d.attributes = {{"unit", std::string("percent")},
                    {"shock_state", std::int64_t{irf.shock_state}},
                    {"base_state", std::int64_t{irf.base_state}},
                    {"shock", irf.shock},
                    {"target_shock", irf.target_shock},
                    {"start_capital", irf.start_capital}};
    return d;
}

SolutionDataset distribution_dataset(const DistributionFigures& f, const Table& mass) {
    SolutionDataset d;
    d.name = "distribution";
    d.dims = {static_cast<std::size_t>(mass.nk), static_cast<std::size_t>(mass.nz)};
    d.dimensions = "capital point, shock state";
    // Table indices start at 1. With five shock states, mass(2, 3) lands at 1 * 5 + 2 = 7.
    for (std::int32_t i = 1; i <= mass.nk; ++i)
        for (std::int32_t j = 1; j <= mass.nz; ++j) d.values.push_back(mass(i, j));
    d.attributes = {{"mean_capital", f.mean_capital},
                    {"capital_p01", f.capital_p01},
                    {"capital_p99", f.capital_p99},
                    {"first_point_share", f.first_point_share},
                    {"last_point_share", f.last_point_share},
                    {"leans_on_edge", f.leans_on_edge},
                    {"iterations", f.iterations},
                    {"residual", f.residual}};
    return d;
}

}  // namespace

std::vector<SolutionDataset> analysis_datasets(const RunFigures& figures, const Table& distribution) {
    std::vector<SolutionDataset> datasets;
    if (figures.moments) datasets.push_back(moments_dataset(*figures.moments));
    if (figures.irf) datasets.push_back(irf_dataset(*figures.irf));
    // Needs the table as well as the figures, since the values come from the table and the figures
    // supply just the attributes.
    if (figures.distribution && !distribution.data.empty())
        datasets.push_back(distribution_dataset(*figures.distribution, distribution));
    return datasets;
}

}  // namespace growth
