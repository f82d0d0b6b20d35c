// Realistic inputs for the stage tests: the tables of the solve of a 160-point
// grid at the start of the first pass of the stage loop, computed once per
// test run with the fast stages.
#pragma once

#include "apps/egm_labor/bellman_step_labor.hpp"
#include "apps/egm_labor/invert_capital_policy.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "apps/egm_labor/stage_sequence.hpp"
#include "tests/apps/egm_labor/egm_labor_model.hpp"

namespace growth::egm_labor::fixtures {

struct PassInputs {
    Model model = model_on(160);
    Table fixed_value;  // after the fixed-labor stage (scaled)
    Table value;        // after the first Bellman step (scaled)
    Table g_l, g_k, g_c;
    Table endo_capital;  // after the inversion
    double sup_norm = 0.0;
};

inline const PassInputs& pass_inputs() {
    static const PassInputs inputs = [] {
        PassInputs p;
        std::string transcript;
        TextSink console = memory_sink(transcript);
        const Model& m = p.model;
        p.value = table_of(m);
        fill_initial_value(m, p.value);
        iterate_egm_fixed_labor(m, SolverSettings{}, console, p.value, steady_state_labor.l_ss);
        p.fixed_value = p.value;
        p.g_l = table_of(m);
        p.g_k = table_of(m);
        p.g_c = table_of(m);
        BellmanCandidates candidates = make_bellman_candidates(m.nk(), m.nz());
        bellman_step_labor(m, console, p.value, p.g_k, p.g_c, p.g_l, p.sup_norm, candidates);
        p.endo_capital = table_of(m);
        invert_capital_policy_table(p.endo_capital, m.grid.points.data(), p.g_k, m.nk());
        return p;
    }();
    return inputs;
}

}  // namespace growth::egm_labor::fixtures
