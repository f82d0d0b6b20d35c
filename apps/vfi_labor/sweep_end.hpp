// What every sweep of the labor value iteration does after its search, and
// what the iteration does after its last sweep. Shared by the fast and the
// literal form so that both print and store the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/model.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth::vfi_labor {

struct SweepChange {
    double sup_norm;      // largest |new value - value|
    double labor_change;  // largest |new labor - g_l|
};

// Largest absolute differences (largest_change, common/largest_change.hpp): a
// not-a-number difference makes the result not a number, so a table that went
// bad cannot look converged.
SweepChange sweep_change(const Table& new_value, const Table& value, const Table& new_labor, const Table& g_l);

// A sweep's change measured in pieces of entries, so that the threads of the
// OpenMP build share the measuring and the taking over of the new tables.
struct ChangeParts {
    std::vector<double> value;
    std::vector<double> labor;
};

ChangeParts make_change_parts(std::size_t entries);

// Measures the change of piece p (of the parts' count), then takes the piece's
// new entries over into value, g_l and g_k. Pieces touch disjoint entries.
void take_sweep_piece(ChangeParts& parts, const Table& new_value, Table& value, const Table& new_labor, Table& g_l,
                      const Table& new_capital, Table& g_k, std::size_t p);

// Every piece, shared among the threads by for_each_piece.
void take_sweep_pieces(ChangeParts& parts, const Table& new_value, Table& value, const Table& new_labor, Table& g_l,
                       const Table& new_capital, Table& g_k);

SweepChange combine_change(const ChangeParts& parts);

// Progress record of sweep `sweep`; throws SolverDiverged after printing it if
// the sup norm is not a number. Returns whether the iteration has converged.
bool report_sweep(const Model& model, TextSink& console, std::int32_t sweep, const SweepChange& change);

// Closing records and the consumption policy implied by g_k and g_l on the model's grid.
void finish_value_labor(const Model& model, TextSink& console, double sup_norm, Table& g_c, const Table& g_k,
                        const Table& g_l);

}  // namespace growth::vfi_labor
