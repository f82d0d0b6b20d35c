/*
 * Runs the optional analyses on solved policies, in the order moments, impulse responses,
 * distribution. The moments stand alone on a simulated path; the other two share the chain
 * statistics, the capital lottery and a rough ergodic distribution, computed once. Results are put
 * into the run's figures before any text file is written and a line is printed, so they are kept
 * and reported without text output too. `run` is const, yet its figures and solution are filled
 * through it.
 */
#include "common/solution_analyses.hpp"

#include <utility>

#include "common/analysis_files.hpp"
#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/economy_path.hpp"
#include "common/ergodic_distribution.hpp"
#include "common/free_form.hpp"
#include "common/impulse_response.hpp"
#include "common/moments.hpp"
#include "common/period_figures.hpp"
#include "common/run_solution_hdf5.hpp"
#include "common/uniform_draw.hpp"

namespace growth {

std::int32_t moments_seed(const RunConfig& config) {
    // A configured seed wins. Otherwise a nonzero time-of-day seed of the run is reused, zero
    // meaning that none was taken; only then is one made here.
    if (config.seed) return *config.seed;
    const UniformDrawState& run_draws = run_draw_state();
    return run_draws.time_of_day_seed != 0 ? run_draws.time_of_day_seed : seed_from_time_of_day();
}

// The conditions and their order mirror the writes in report_analyses; a change to one has to be
// made in the other, or the list no longer matches the files.
std::vector<std::string> analysis_files(const RunConfig& config) {
    std::vector<std::string> files;
    if (!writes_text(config)) return files;
    const AnalysisSettings& a = config.analyses;
    if (a.moments) files.emplace_back(moments_file);
    if (a.irf_periods > 0) files.emplace_back(irf_file);
    if (a.distribution) files.emplace_back(distribution_file);
    return files;
}

namespace {

MomentsFigures simulated_moments(const Model& model, const Policies& policies, const RunConfig& config) {
    const AnalysisSettings& a = config.analyses;
    MomentsFigures m;
    m.periods = a.moment_periods;
    m.burn_in = a.moment_burn_in;
    m.hp_lambda = a.hp_lambda;
    m.seed = moments_seed(config);
    // The path draws from a local state started at m.seed, not from run_draw_state(), and m.seed
    // keeps the seed used with the figures.
    UniformDrawState draws{static_cast<std::int32_t>(m.seed), true, 0};
    std::vector<std::vector<double>> levels = simulate_economy(model, policies, m.burn_in, m.periods, draws);
    // Names pair with series by position and are cut to the number of series, which must not
    // exceed the number of names. The size is read here because the next statement moves `levels`
    // away.
    const std::vector<std::string> names(period_variable_names.begin(),
                                         period_variable_names.begin() + static_cast<std::ptrdiff_t>(levels.size()));
    m.variables = path_moments(std::move(levels), names, m.hp_lambda);
    return m;
}

void report_moments(TextSink& console, const MomentsFigures& m) {
    blank_record(console);
    write_free_form(console, {"the standard deviation of log output on the moments' path, in percent, is"});
    // Takes the first variable to be output, so the order of the series matters here.
    write_free_form(console, {m.variables.front().logs.std});
}

void report_distribution(TextSink& console, const DistributionFigures& d) {
    blank_record(console);
    write_free_form(console, {"the mean capital of the ergodic distribution is"});
    write_free_form(console, {d.mean_capital});
    if (d.leans_on_edge)
        write_free_form(console, {"warning: the ergodic distribution leans on the edge of the capital grid; the "
                                  "solution is unreliable there (widen grid_coverage)"});
}

void report_irf(TextSink& console, const ImpulseResponseFigures& irf) {
    blank_record(console);
    write_free_form(console, {"the response of log output on impact, in percent, is"});
    // The first entry of the first series is printed as output's response on impact; the caller
    // gets here only with irf_periods above 0.
    write_free_form(console, {irf.responses.front().front()});
}

}  // namespace

void report_analyses(TextSink& console, const RunContext& run, const Policies& policies) {
    const AnalysisSettings& a = run.config.analyses;
    const Model& model = run.model;
    const bool text = writes_text(run.config);
    if (a.moments) {
        run.figures.moments = simulated_moments(model, policies, run.config);
        if (text) write_moments_file(*run.figures.moments);
        report_moments(console, *run.figures.moments);
    }
    if (a.irf_periods == 0 && !a.distribution) return;
    // The impulse responses start from the ergodic mean of capital: both need
    // the distribution, they the first stage of its search only.
    const ChainStatistics shocks = chain_statistics(model.chain);
    const CapitalLottery lottery = capital_lottery(policies.g_k, model.grid.points);
    const ErgodicDistribution rough = rough_ergodic_distribution(model, policies.g_k, lottery, shocks);
    if (a.irf_periods > 0) {
        // The start comes from the rough distribution even when the refined one is computed below,
        // so asking for the distribution does not alter the responses.
        const double start = distribution_figures(rough, model.grid.points).mean_capital;
        run.figures.irf = impulse_responses(model, policies, lottery, shocks, start, a.irf_periods);
        if (text) write_irf_file(*run.figures.irf);
        report_irf(console, *run.figures.irf);
    }
    if (a.distribution) {
        // The refinement starts from the rough result and uses the same lottery.
        ErgodicDistribution ergodic = refined_ergodic_distribution(model, lottery, rough);
        const DistributionFigures figures = distribution_figures(ergodic, model.grid.points);
        run.figures.distribution = figures;
        if (text) write_distribution_file(figures, ergodic.mass, model.grid.points);
        report_distribution(console, figures);
        // The mass is moved out last, after the figures and the text file have read it, and is
        // kept only for HDF5 output.
        if (writes_hdf5(run.config)) run.solution.distribution = std::move(ergodic.mass);
    }
}

}  // namespace growth
