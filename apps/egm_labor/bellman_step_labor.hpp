// One maximization step of the scaled Bellman equation of the model with labor
// over the whole grid: a scan of grid capital with labor from the intratemporal
// condition, one refinement between grid points per state, then the value and
// the three policy tables are replaced.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/egm_labor/bellman_candidates.hpp"
#include "common/model.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::egm_labor {

// Sets sup_norm (largest change of value) and prints a blank record and the
// record "sup_norm " sup_norm "labor_change" labor_change, labor_change the
// largest change of g_l against its content on entry.
//
// The tables are nk x nz on the model's grid. A state in which even the first
// candidate has non-positive consumption keeps the value -1e8 and gets the
// capital points(1) and the labor 0 (nothing better is defined for it).
// `candidates` keeps the states' records of rising candidates from one call
// to the next (emptied when the grid or the states change).
void bellman_step_labor(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                        double& sup_norm, BellmanCandidates& candidates);

// The literal form: every candidate's labor, payoff and expectation computed
// where the scan meets it. Test oracle.
void bellman_step_labor_literal(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                                double& sup_norm);

}  // namespace growth::egm_labor
