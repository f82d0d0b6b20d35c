// What the tests of the bounds on a search's candidates share: forms of the
// utility on a model of their own, and the program's payoff of a candidate.
#pragma once

#include <cstdint>
#include <limits>

#include "common/calibration.hpp"
#include "common/model.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

struct Form {
    const char* name;
    double tau;
    double theta;
    double grid_coverage = calibration.grid_coverage;
};

inline Model model_of(const Form& form, std::int32_t nk) {
    Calibration c = calibration;
    c.tau = form.tau;
    c.theta = form.theta;
    c.grid_coverage = form.grid_coverage;
    c.nk = nk;
    c.nz = 5;
    return build_model(c, ModelVariant::WithLabor);
}

// The program's payoff of candidate l at the point, or not a number where
// consumption is not positive.
inline double payoff(const Model& model, const LaborCondition& q, const double* grid, std::int32_t l) {
    const double labor = solve_labor(model, grid[l - 1], q);
    const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, labor, grid[l - 1]);
    return c > 0.0 ? period_payoff_labor(model, c, labor) : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace growth::vfi_labor
