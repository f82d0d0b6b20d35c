// One sweep of the value-function iteration without labor, fast and exact: the
// same decisions and the same bits as value_sweep_nolabor_literal.
//
// What makes it fast:
// - the expectation of a grid candidate does not depend on the current capital,
//   so each is computed once per sweep (SweepTables);
// - after the refinement of a point (or in sweep 1, which has none) a candidate
//   can only matter by beating the best value, and a run of candidates whose
//   bound (payoff of the first one, which has the most consumption, plus the
//   largest expectation in the run) cannot beat it is passed over; rounding is
//   monotone, so the bound holds for the rounded values too;
// - the refinements of neighbouring capital points run side by side;
// - where the payoff is a power or a logarithm (tau other than 2), few are
//   taken: windows are bounded by tangents (PayoffTangent), refinements
//   compare bounds from a series (PayoffSeries) and take the exact payoffs
//   only where the bounds leave a comparison open;
// - from sweep 2 on, a walk starts past the candidates certified to improve
//   (gain_certificate.hpp): those an earlier point of its block showed must
//   improve at more resources too (WalkChain), or those whose expectation
//   rises faster than the payoff's tangent falls (GainSlopes); only the
//   candidates near its stop are compared. In the states whose walks are
//   short (a few candidates from the stop of the state before) the plain walk
//   costs less;
// - the search past the refinement ends where the payoff's tangent falls
//   faster than the expectation's largest slope to the end of the grid
//   (rest_cannot_improve);
// - with payoffs that are powers or logarithms, each walk's payoffs around
//   its stop are kept for the next sweep (WalkPayoffs): a payoff depends on
//   the point and the candidate alone;
// - the window maxima are filled as tables only where the searches of the
//   sweep before compared many (window_max_at takes the few others).
// Payoffs whose certificates do not apply (exponents 1-tau of -999 or less)
// walk candidate by candidate.
// Each block of capital points is independent of the others.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/vfi_nolabor/gain_certificate.hpp"
#include "apps/vfi_nolabor/gain_slopes.hpp"
#include "apps/vfi_nolabor/refinement_paths.hpp"
#include "apps/vfi_nolabor/sweep_tables.hpp"
#include "apps/vfi_nolabor/walk_payoffs.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/solver_settings.hpp"
#include "common/table.hpp"

namespace growth::vfi_nolabor {

struct ValueSweepWork {
    SweepTables tables;
    Table resources;               // (i, j): resources of grid point i in state j, fixed for the run
    bool grid_increasing = false;  // else every sweep is the literal one
    std::vector<SweepRowsScan> row_scans;  // one per piece of rows of the tables
    // Window maxima the searches compared, by block and in all, in the last
    // sweep: they choose whether the next sweep fills the window tables.
    std::size_t blocks_total = 0;  // blocks of refine_lanes capital points
    std::vector<std::int64_t> block_window_tests;
    std::int64_t window_tests = 0;
    bool general_payoff = false;           // tau is not 2: payoffs are powers or logarithms
    bool rest_bound = false;               // the searches may end on the slope bound (rest_bound_applies)
    RefinementPaths refinement_paths;      // with general payoffs: the last sweep's refinements
    WalkPayoffs walk_payoffs;              // with general payoffs: those near each certified walk's last stop
    // From sweep 2 on, the walks start past candidates certified to improve
    // (certified_walk): the payoff, E's slopes of the sweep, the payoff
    // bound at each state's most consumption, and each block's last trigger.
    bool certified_walks = false;
    GainPayoff gain_payoff;
    GainSlopes gain_slopes;
    std::vector<double> payoff_tops;
    std::size_t blocks = 0;                  // blocks of refine_lanes capital points
    std::vector<std::int32_t> last_trigger;  // by state, then block: its first point's; 0 where it ended
    std::vector<char> certify_state;          // by state: its walks are certified in the next sweep
};

// For the model's grid and shocks, and the payoff memory of the settings. The
// work reads the model through the sweeps: it must outlive them.
ValueSweepWork make_value_sweep_work(const Model& model, const SolverSettings& settings);

// One sweep of the work's model: the same writes as value_sweep_nolabor_literal.
void value_sweep_nolabor(ValueSweepWork& work, std::int32_t sweep, const Table& value, Table& new_value,
                         Table& new_policy);

// The sweep in for_each_piece calls, for a work whose grid is increasing and
// has at least 2 points (`terms` those of the model's transition matrix): the rows of
// the tables, the windows of each state, the blocks of capital points, which
// share nothing but the tables read, so that any split of them over threads
// gives the same bits.
inline constexpr std::size_t sweep_rows_per_piece = 64;
void value_sweep_pieces(ValueSweepWork& work, const ShockTerms& terms, std::int32_t sweep, const Table& value,
                        Table& new_value, Table& new_policy);

}  // namespace growth::vfi_nolabor
