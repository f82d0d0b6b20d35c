// Where the programs of the model with labor start: from the utility of
// steady-state consumption c_ss = y_ss - delta k_ss and labor l_ss. At the
// baseline's economy and tau (tabled_starting_values, common/model.hpp) the
// tabled constants, bit for bit (common/calibration.hpp); elsewhere computed
// from the model's steady state (utility_quotient_labor).
#pragma once

#include "common/model.hpp"
#include "labor/utility_labor.hpp"

namespace growth {

// u(c_ss, l_ss) as the derived starting values take it.
inline double steady_state_utility_labor(const Model& model) {
    const SteadyState& ss = model.steady_state;
    return utility_quotient_labor(model, ss.y_ss - model.calibration.delta * ss.k_ss, ss.l_ss);
}

// vfi_labor: u(c_ss, l_ss) in every cell (unscaled, as the program has it).
inline double vfi_labor_start(const Model& model) {
    if (tabled_starting_values(model.calibration)) return initial_value_vfi_labor;
    return steady_state_utility_labor(model);
}

// egm_labor: its starting value is i/1000 - offset at grid point i, the
// offset -u(c_ss, l_ss)/(1-beta).
inline double egm_labor_start_offset(const Model& model) {
    if (tabled_starting_values(model.calibration)) return initial_value_egm_labor_offset;
    return -steady_state_utility_labor(model) / model.derived.one_minus_beta;
}

}  // namespace growth
