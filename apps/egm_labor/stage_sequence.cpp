#include "apps/egm_labor/stage_sequence.hpp"

#include <limits>
#include <vector>

#include "apps/egm_labor/bellman_step_labor.hpp"
#include "apps/egm_labor/invert_capital_policy.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "apps/egm_labor/iterate_egm_labor.hpp"
#include "apps/egm_labor/stage_loop_decision.hpp"
#include "common/free_form.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/solver_error.hpp"
#include "labor/starting_values_labor.hpp"

namespace growth::egm_labor {

void fill_initial_value(const Model& model, Table& value) {
    for (std::int32_t i = 1; i <= value.nk; ++i)
        for (std::int32_t j = 1; j <= value.nz; ++j)
            value(i, j) = static_cast<double>(i) / 1000.0 - egm_labor_start_offset(model);
}

namespace {

// Undoes the 1-beta scale of the Bellman step before the endogenous-grid stage.
void unscale(const Model& model, Table& value) {
    // Works in place, so it has to run exactly once after a Bellman step; a second call would
    // divide again. With 1-beta = 0.25, a cell of 2 becomes 8.
    for (double& v : value.data) v = v / model.derived.one_minus_beta;
}

// The two forms differ only in the stages they call.
struct FastStages {
    const Model& model;
    const SolverSettings& settings;
    BellmanCandidates candidates;
    // Run while a failure unwinds the solve too, when the threads' library may
    // itself fail to allocate: then the records go with the store, one by one.
    ~FastStages() {
        try {
            release_bellman_candidates(candidates);
        } catch (...) {
        }
    }
    std::int32_t fixed(TextSink& console, Table& value) {
        return iterate_egm_fixed_labor(model, settings, console, value, model.steady_state.l_ss);
    }
    void bellman(TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l, double& sup_norm) {
        bellman_step_labor(model, console, value, g_k, g_c, g_l, sup_norm, candidates);
    }
    void invert(Table& endo_capital, const Table& g_k) {
        invert_capital_policy_table(endo_capital, model.grid.points.data(), g_k, model.nk(),
                                    inversion_half_width(model));
    }
    std::int32_t egm(TextSink& console, Table& value, Table& endo_capital, const Table& g_l, double sup_norm) {
        return iterate_egm_labor(model, settings, console, value, endo_capital, g_l, sup_norm);
    }
};

struct LiteralStages {
    const Model& model;
    const SolverSettings& settings;
    std::int32_t fixed(TextSink& console, Table& value) {
        return iterate_egm_fixed_labor_literal(model, settings, console, value, model.steady_state.l_ss);
    }
    void bellman(TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l, double& sup_norm) {
        bellman_step_labor_literal(model, console, value, g_k, g_c, g_l, sup_norm);
    }
    void invert(Table& endo_capital, const Table& g_k) {
        const std::vector<double>& points = model.grid.points;
        for (std::int32_t i = 1; i <= model.nk(); ++i)
            for (std::int32_t j = 1; j <= g_k.nz; ++j)
                invert_capital_policy_literal(endo_capital(i, j), points[i - 1], points.data(), g_k.column(j).data(),
                                              model.nk(), inversion_half_width(model));
    }
    std::int32_t egm(TextSink& console, Table& value, Table& endo_capital, const Table& g_l, double sup_norm) {
        return iterate_egm_labor_literal(model, settings, console, value, endo_capital, g_l, sup_norm);
    }
};

// The tables of the Bellman step with the smallest sup_norm so far: where the
// stage loop hands over to Bellman steps, they go on from there.
struct BestTables {
    double sup_norm = 0.0;
    Table value, g_k, g_c, g_l;

    void keep(double norm, const Table& v, const Table& k, const Table& c, const Table& l) {
        sup_norm = norm;
        value = v;
        g_k = k;
        g_c = c;
        g_l = l;
    }
    void restore(double& norm, Table& v, Table& k, Table& c, Table& l) const {
        norm = sup_norm;
        v = value;
        k = g_k;
        c = g_c;
        l = g_l;
    }
};

// The method's own Bellman steps from the tables given until sup_norm is less
// than the tolerance: the value iteration the stage loop's passes accelerate,
// which converges (the step contracts by beta) where they settle above the
// tolerance. Returns the steps taken. Throws NotConverged at the cap, a cycle
// or a stall (common/loop_guard.hpp), SolverDiverged on a sup_norm that is not
// a number.
template <typename Stages>
std::int32_t finish_by_bellman_steps(const Model& model, Stages& stages, TextSink& console, Table& value, Table& g_k,
                                     Table& g_c, Table& g_l, double& sup_norm) {
    LoopGuard guard("Bellman steps", stages.settings, model.calibration.tolerance, LoopGuard::stall_floor_passes);
    for (std::int32_t step = 1;; ++step) {
        stages.bellman(console, value, g_k, g_c, g_l, sup_norm);
        const StageDecision decision = stage_loop_decision(model, sup_norm, StageCheck::AfterPass);
        if (decision == StageDecision::Diverged)
            throw SolverDiverged("egm_labor Bellman steps: sup_norm of the Bellman step is not a number");
        if (decision == StageDecision::Stop) {
            guard.converged(step, sup_norm);
            return step;
        }
        guard.after_iteration(step, sup_norm, {&value, &g_k, &g_l});
    }
}

// Whether a stopped loop ran into the user's cap on iterations (max_iterations):
// then the run ends there, as every loop's cap says, rather than going on by
// other means.
bool stopped_at_the_cap(const SolverSettings& settings, const NotConverged& stopped) {
    return settings.max_iterations > 0 && stopped.iterations >= settings.max_iterations;
}

void record_stopped_loop(const SolverSettings& settings, const NotConverged& stopped) {
    if (settings.loop_record)
        settings.loop_record->push_back(
            LoopFigures{stopped.loop, stopped.iterations, false, stopped.last_distance, stopped.tolerance});
}

// One console record saying why the solve goes on by Bellman steps alone.
void report_handover(TextSink& console, const char* why) {
    blank_record(console);
    write_free_form(console, {why});
}

// One pass's inversion and endogenous-grid stage, or false where the stage
// cannot go on (it stalls, cycles, or its distance or labor is not a number),
// recorded as a loop that did not converge.
template <typename Stages>
bool stage_pass_ends(const Model& model, Stages& stages, TextSink& console, Table& value, Table& endo_capital,
                     const Table& g_k, const Table& g_l, double sup_norm, StageCounts& counts) {
    const SolverSettings& settings = stages.settings;
    try {
        stages.invert(endo_capital, g_k);
        unscale(model, value);
        counts.inner_iterations.push_back(stages.egm(console, value, endo_capital, g_l, sup_norm));
        return true;
    } catch (const NotConverged& stopped) {
        if (stopped_at_the_cap(settings, stopped)) throw;
        record_stopped_loop(settings, stopped);
    } catch (const SolverDiverged&) {
        if (settings.loop_record)
            settings.loop_record->push_back(LoopFigures{"endogenous-grid stage", 0, false,
                                                        std::numeric_limits<double>::quiet_NaN(), 0.1 * sup_norm});
    }
    return false;
}

template <typename Stages>
StageCounts run_stages(const Model& model, Stages& stages, TextSink& console, Table& value, Table& g_k, Table& g_c,
                       Table& g_l, Table& endo_capital) {
    const SolverSettings& settings = stages.settings;
    StageCounts counts;
    fill_initial_value(model, value);
    double sup_norm = 0.0;
    counts.fixed_labor_iterations = stages.fixed(console, value);
    stages.bellman(console, value, g_k, g_c, g_l, sup_norm);

    StageDecision decision = stage_loop_decision(model, sup_norm, StageCheck::BeforeLoop);
    LoopGuard guard("stage loop", settings, model.calibration.tolerance, LoopGuard::stall_floor_passes);
    BestTables best;
    best.sup_norm = sup_norm;
    while (decision == StageDecision::AnotherPass) {
        if (sup_norm <= best.sup_norm) best.keep(sup_norm, value, g_k, g_c, g_l);
        ++counts.passes;
        const char* handover = nullptr;
        // Whether the tables as they stand are at least as good as the best.
        bool tables_best = false;
        if (stage_pass_ends(model, stages, console, value, endo_capital, g_k, g_l, sup_norm, counts)) {
            stages.bellman(console, value, g_k, g_c, g_l, sup_norm);
            decision = stage_loop_decision(model, sup_norm, StageCheck::AfterPass);
            if (decision == StageDecision::Stop) break;
            tables_best = sup_norm <= best.sup_norm;
            if (decision == StageDecision::Diverged)
                handover = "The stage loop's sup_norm is not a number: Bellman steps from its best tables.";
            else if (stage_loop_settled(model, sup_norm, best.sup_norm))
                handover = "The stage loop settled above the tolerance: Bellman steps from its best tables.";
        } else {
            handover = "The endogenous-grid stage cannot converge: Bellman steps from the best tables.";
        }
        if (handover != nullptr) {
            // The passes go no nearer the tolerance (or cannot go on): the
            // method's own Bellman steps take it the rest of the way, from
            // the tables of the best Bellman step so far.
            if (settings.loop_record)
                settings.loop_record->push_back(
                    LoopFigures{"stage loop", counts.passes, false, sup_norm, model.calibration.tolerance});
            report_handover(console, handover);
            if (!tables_best) best.restore(sup_norm, value, g_k, g_c, g_l);
            counts.bellman_steps = finish_by_bellman_steps(model, stages, console, value, g_k, g_c, g_l, sup_norm);
            counts.sup_norm = sup_norm;
            return counts;
        }
        guard.after_iteration(counts.passes, sup_norm, {&value, &g_k, &g_l});
    }
    if (decision == StageDecision::Stop) guard.converged(counts.passes, sup_norm);
    counts.sup_norm = sup_norm;
    return counts;
}

}  // namespace

StageCounts solve_egm_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                            Table& g_k, Table& g_c, Table& g_l, Table& endo_capital) {
    FastStages stages{model, settings, make_bellman_candidates(model.nk(), model.nz(), settings.payoff_memory_mb)};
    return run_stages(model, stages, console, value, g_k, g_c, g_l, endo_capital);
}

StageCounts solve_egm_labor_literal(const Model& model, const SolverSettings& settings, TextSink& console,
                                    Table& value, Table& g_k, Table& g_c, Table& g_l, Table& endo_capital) {
    LiteralStages stages{model, settings};
    return run_stages(model, stages, console, value, g_k, g_c, g_l, endo_capital);
}

}  // namespace growth::egm_labor
