// The grid search with refinement at one (capital, shock) point, candidate by
// candidate as the method states it: labor, consumption and expectation of
// every candidate solved afresh. The literal iteration runs it at every point.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "common/table.hpp"
#include "labor/refine_choice_labor.hpp"

namespace growth::vfi_labor {

struct LiteralPointResult {
    double best;           // value of the choice (the starting best if none)
    std::int32_t last_l;   // last grid candidate that replaced the best (0: none)
    bool chosen;           // whether anything replaced the starting best
    double k_next, labor;  // the choice, if chosen
};

// Capital point i, shock state j (1-based) of the model, candidates from
// `start`; value is the previous sweep's table.
LiteralPointResult search_point_literal(const Model& model, std::int32_t i, std::int32_t j, std::int32_t start,
                                        bool may_refine, const Table& value);

}  // namespace growth::vfi_labor
