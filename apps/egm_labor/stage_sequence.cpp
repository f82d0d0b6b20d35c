#include "apps/egm_labor/stage_sequence.hpp"

#include "apps/egm_labor/bellman_step_labor.hpp"
#include "apps/egm_labor/invert_capital_policy.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "apps/egm_labor/iterate_egm_labor.hpp"
#include "apps/egm_labor/stage_loop_decision.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/solver_error.hpp"

namespace growth::egm_labor {

void fill_initial_value(const Model& model, Table& value) {
    for (std::int32_t i = 1; i <= value.nk; ++i)
        for (std::int32_t j = 1; j <= value.nz; ++j)
            value(i, j) = static_cast<double>(i) / 1000.0 - model.start.egm_labor_offset;
}

namespace {

// Undoes the 1-beta scale of the Bellman step before the endogenous-grid stage.
void unscale(const Model& model, Table& value) {
    for (double& v : value.data) v = v / model.derived.one_minus_beta;
}

// The two forms differ only in the stages they call.
struct FastStages {
    const Model& model;
    BellmanCandidates candidates;
    // Run while a failure unwinds the solve too, when the threads' library may
    // itself fail to allocate: then the records go with the store, one by one.
    ~FastStages() {
        try {
            release_bellman_candidates(candidates);
        } catch (...) {
        }
    }
    std::int32_t fixed(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk,
                       const ShockChain& chain) {
        return iterate_egm_fixed_labor(model, console, value, grid, nk, chain.z, chain.transition,
                                       model.steady_state.l_ss);
    }
    void bellman(TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l, double& sup_norm,
                 const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain) {
        bellman_step_labor(model, console, value, g_k, g_c, g_l, sup_norm, grid.points.data(), nk, chain.z,
                           chain.transition, candidates);
    }
    void invert(Table& endo_capital, const CapitalGrid& grid, const Table& g_k, std::int32_t nk) {
        invert_capital_policy_table(endo_capital, grid.points.data(), g_k, nk);
    }
    std::int32_t egm(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain,
                     Table& endo_capital, const Table& g_l, double sup_norm) {
        return iterate_egm_labor(model, console, value, grid.points.data(), nk, chain.z, chain.transition, endo_capital,
                                 g_l, sup_norm);
    }
};

struct LiteralStages {
    const Model& model;
    std::int32_t fixed(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk,
                       const ShockChain& chain) {
        return iterate_egm_fixed_labor_literal(model, console, value, grid, nk, chain.z, chain.transition,
                                               model.steady_state.l_ss);
    }
    void bellman(TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l, double& sup_norm,
                 const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain) {
        bellman_step_labor_literal(model, console, value, g_k, g_c, g_l, sup_norm, grid.points.data(), nk, chain.z,
                                   chain.transition);
    }
    void invert(Table& endo_capital, const CapitalGrid& grid, const Table& g_k, std::int32_t nk) {
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= g_k.nz; ++j)
                invert_capital_policy_literal(endo_capital(i, j), grid.points[i - 1], grid.points.data(),
                                              g_k.column(j).data(), nk);
    }
    std::int32_t egm(TextSink& console, Table& value, const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain,
                     Table& endo_capital, const Table& g_l, double sup_norm) {
        return iterate_egm_labor_literal(model, console, value, grid.points.data(), nk, chain.z, chain.transition,
                                         endo_capital, g_l, sup_norm);
    }
};

template <typename Stages>
StageCounts run_stages(const Model& model, Stages& stages, TextSink& console, Table& value, Table& g_l, Table& g_k,
                       Table& g_c, Table& endo_capital, const CapitalGrid& grid, std::int32_t nk,
                       const ShockChain& chain) {
    StageCounts counts;
    fill_initial_value(model, value);
    counts.fixed_labor_iterations = stages.fixed(console, value, grid, nk, chain);
    double sup_norm = 0.0;
    stages.bellman(console, value, g_k, g_c, g_l, sup_norm, grid, nk, chain);

    StageDecision decision = stage_loop_decision(model, sup_norm, StageCheck::BeforeLoop);
    LoopGuard guard("stage loop", model.max_iterations, model.calibration.tolerance, model.loop_record,
                    LoopGuard::stall_floor_passes);
    while (decision == StageDecision::AnotherPass) {
        ++counts.passes;
        stages.invert(endo_capital, grid, g_k, nk);
        unscale(model, value);
        counts.inner_iterations.push_back(stages.egm(console, value, grid, nk, chain, endo_capital, g_l, sup_norm));
        stages.bellman(console, value, g_k, g_c, g_l, sup_norm, grid, nk, chain);
        decision = stage_loop_decision(model, sup_norm, StageCheck::AfterPass);
        if (decision == StageDecision::AnotherPass)
            guard.after_iteration(counts.passes, sup_norm, {&value, &g_k, &g_l});
    }
    if (decision == StageDecision::Stop) guard.converged(counts.passes, sup_norm);
    if (decision == StageDecision::Diverged)
        throw SolverDiverged("egm_labor stage loop: sup_norm of the Bellman step is not a number");
    counts.sup_norm = sup_norm;
    return counts;
}

}  // namespace

StageCounts solve_egm_labor(const Model& model, TextSink& console, Table& value, Table& g_l, Table& g_k, Table& g_c,
                            Table& endo_capital, const CapitalGrid& grid, std::int32_t nk, const ShockChain& chain) {
    FastStages stages{model, make_bellman_candidates(nk, value.nz, model.payoff_memory_mb)};
    return run_stages(model, stages, console, value, g_l, g_k, g_c, endo_capital, grid, nk, chain);
}

StageCounts solve_egm_labor_literal(const Model& model, TextSink& console, Table& value, Table& g_l, Table& g_k,
                                    Table& g_c, Table& endo_capital, const CapitalGrid& grid, std::int32_t nk,
                                    const ShockChain& chain) {
    LiteralStages stages{model};
    return run_stages(model, stages, console, value, g_l, g_k, g_c, endo_capital, grid, nk, chain);
}

}  // namespace growth::egm_labor
