#include "apps/vfi_nolabor/value_sweep.hpp"

#include <algorithm>

#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "apps/vfi_nolabor/scaled_payoff.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::vfi_nolabor {

namespace {

struct PointSearch {
    double best = search_floor;
    double policy = 0.0;
    bool has_policy = false;
    std::int32_t carry = 1;
};

inline void improve(PointSearch& ps, double val, double k_next, std::int32_t l) {
    ps.best = val;
    ps.policy = k_next;
    ps.has_policy = true;
    ps.carry = l;
}

// The search from candidate l while the point still awaits its refinement:
// returns the first candidate that does not improve (the one to refine at), or
// 0 if the search ended first.
std::int32_t search_until_no_improvement(const PayoffConstants pay, PointSearch& ps, const double* grid,
                                         const double* expectation, std::int32_t nk, double resources, std::int32_t l) {
    for (; l <= nk; ++l) {
        const double c = resources - grid[l - 1];
        if (!(c > 0.0)) return 0;
        const double val = scaled_payoff(pay, c) + expectation[l - 1];
        if (val > ps.best)
            improve(ps, val, grid[l - 1], l);
        else
            return l;
    }
    return 0;
}

// The rest of the search from candidate l when no refinement is pending. The
// payoff falls with the candidate (less consumption), so a window of 2^q
// candidates starting at l is worth no more than payoff(l) plus the window's
// largest expectation; windows grow while they are passed over.
void search_without_refinement(PointSearch& ps, const SweepTables& t, const double* grid, std::int32_t j,
                               double resources, std::int32_t l) {
    const std::int32_t nk = t.nk;
    const PayoffConstants payoff = payoff_constants(*t.model);
    const double* expectation = t.expectation_column(j);
    std::int32_t q = 1;
    while (l <= nk) {
        const double c = resources - grid[l - 1];
        if (!(c > 0.0)) return;
        const double pay = scaled_payoff(payoff, c);
        while (q > 0 && !(pay + t.window_column(q, j)[l - 1] <= ps.best)) --q;
        if (q > 0) {
            l += std::int32_t{1} << q;
            if (q + 1 < t.levels) ++q;
            continue;
        }
        const double val = pay + expectation[l - 1];
        if (val > ps.best) improve(ps, val, grid[l - 1], l);
        ++l;
        q = 1;
    }
}

}  // namespace

ValueSweepWork make_value_sweep_work(const Model& model, const double* grid, std::int32_t nk,
                                     const std::vector<double>& z) {
    ValueSweepWork work;
    work.tables = make_sweep_tables(model, nk);
    const std::int32_t nz = model.calibration.nz;
    work.resources = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) work.resources(i, j) = resources_nolabor(model, grid[i - 1], z[j - 1]);
    // The window bound needs consumption to fall along the candidates, and the
    // end of the search at the first infeasible candidate to stay an end.
    work.grid_increasing = nodes_increasing(grid, nk);
    work.row_scans.resize(static_cast<std::size_t>(max_team_threads()));
    return work;
}

namespace {

// The capital points i0 .. i0+count-1, every shock state in order: the
// carry-over index links the states of one point only, so a block needs
// nothing from any other.
void sweep_block(const ValueSweepWork& work, std::int32_t sweep, Table& new_value, Table& new_policy,
                 const double* grid, const Matrix& transition, std::int32_t i0, std::int32_t count) {
    const SweepTables& t = work.tables;
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;
    std::int32_t carry[refine_lanes];
    std::fill(carry, carry + refine_lanes, 1);
    for (std::int32_t j = 1; j <= nz; ++j) {
        const double* expectation = t.expectation_column(j);
        PointSearch ps[refine_lanes];
        std::int32_t trigger[refine_lanes] = {};
        double resources[refine_lanes] = {};
        bool any_trigger = false;
        for (std::int32_t q = 0; q < count; ++q) {
            resources[q] = work.resources(i0 + q, j);
            const std::int32_t start = (j == 1) ? 1 : carry[q];
            ps[q].carry = carry[q];
            if (sweep >= 2) {
                trigger[q] = search_until_no_improvement(payoff_constants(*t.model), ps[q], grid, expectation, nk,
                                                         resources[q], start);
                any_trigger = any_trigger || trigger[q] > 0;
            } else {
                search_without_refinement(ps[q], t, grid, j, resources[q], start);
            }
        }
        if (any_trigger) {
            RefinedChoice refined[refine_lanes];
            refine_choices_lanes(t, grid, transition, j, trigger, resources, refined);
            for (std::int32_t q = 0; q < count; ++q) {
                if (trigger[q] < 1) continue;
                // The carry-over index stays with the grid search.
                if (refined[q].value > ps[q].best) {
                    ps[q].best = refined[q].value;
                    ps[q].policy = refined[q].k_next;
                    ps[q].has_policy = true;
                }
                search_without_refinement(ps[q], t, grid, j, resources[q], trigger[q] + 1);
            }
        }
        for (std::int32_t q = 0; q < count; ++q) {
            new_value(i0 + q, j) = ps[q].best;
            if (ps[q].has_policy) new_policy(i0 + q, j) = ps[q].policy;
            carry[q] = ps[q].carry;
        }
    }
}

}  // namespace

void value_sweep_team(Team& team, ValueSweepWork& work, const ShockTerms& terms, std::int32_t sweep, const Table& value,
                      Table& new_value, Table& new_policy, const double* grid, const Matrix& transition) {
    SweepTables& t = work.tables;
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;
    const std::int32_t blocks = (nk + refine_lanes - 1) / refine_lanes;

    // The tables by the threads' rows, then by states, then the blocks of capital
    // points, which share nothing but the tables read: any split of them over
    // threads gives the same bits.
    {
        const PieceRange rows = team_share(team, static_cast<std::size_t>(nk));
        work.row_scans[static_cast<std::size_t>(team_rank())] = fill_sweep_rows(
            t, value, grid, terms, static_cast<std::int32_t>(rows.begin), static_cast<std::int32_t>(rows.end));
    }
    team_barrier(team);
    if (team_rank() == 0) set_zero_terms_vanish(t, {work.row_scans.begin(), work.row_scans.begin() + team.size});
    SOLVER_OMP(omp for schedule(dynamic) nowait)
    for (std::int32_t j = 1; j <= nz; ++j) team_piece(team, [&] { fill_sweep_windows(t, j); });
    team_barrier(team);
    SOLVER_OMP(omp for schedule(dynamic) nowait)
    for (std::int32_t b = 0; b < blocks; ++b) {
        const std::int32_t i0 = 1 + b * refine_lanes;
        team_piece(team, [&] {
            sweep_block(work, sweep, new_value, new_policy, grid, transition, i0, std::min(refine_lanes, nk - i0 + 1));
        });
    }
    team_barrier(team);
}

void value_sweep_nolabor(ValueSweepWork& work, std::int32_t sweep, const Table& value, Table& new_value,
                         Table& new_policy, const double* grid, std::int32_t nk, const std::vector<double>& z,
                         const Matrix& transition) {
    if (!work.grid_increasing || nk < 2) {
        value_sweep_nolabor_literal(*work.tables.model, sweep, value, new_value, new_policy, grid, nk, z, transition);
        return;
    }
    const ShockTerms terms = make_shock_terms(transition);
    run_team([&](Team& team) {
        value_sweep_team(team, work, terms, sweep, value, new_value, new_policy, grid, transition);
    });
}

}  // namespace growth::vfi_nolabor
