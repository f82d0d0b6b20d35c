// Refinement of a grid choice of next-period capital between grid points, with
// labor solved at every evaluated point.
#pragma once

#include <cstdint>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth {

// Grid points a grid must exceed for the searches of the labor programs to
// refine between them.
inline constexpr std::int32_t refine_min_points = 20;

struct RefinedChoiceLabor {
    double k_next;  // last trial point computed (not evaluated)
    double labor;   // labor of the last evaluated trial point
    double value;   // value of the best point evaluated
};

// l: grid index (1-based) of the model's grid at which the scan stopped
// improving, 2 <= l <= nk. j: shock index (1-based). k: current capital.
// value: the value table the scan read.
RefinedChoiceLabor refine_choice_labor(const Model& model, std::int32_t l, std::int32_t j, double k,
                                       const Table& value);

}  // namespace growth
