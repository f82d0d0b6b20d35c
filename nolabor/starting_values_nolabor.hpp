// Where the programs of the model without labor start: from the utility of
// steady-state consumption c_ss = y_ss - delta k_ss. At the baseline's economy
// and tau (tabled_starting_values, common/model.hpp) the tabled constants, bit
// for bit (common/calibration.hpp); elsewhere computed from the model's steady
// state (utility_quotient_nolabor).
#pragma once

#include "common/model.hpp"
#include "nolabor/utility_nolabor.hpp"

namespace growth {

// u(c_ss) as the derived starting values take it.
inline double steady_state_utility_nolabor(const Model& model) {
    const SteadyState& ss = model.steady_state;
    return utility_quotient_nolabor(model, ss.y_ss - model.calibration.delta * ss.k_ss);
}

// vfi_nolabor: (1-beta) u(c_ss) in every cell.
inline double vfi_nolabor_start(const Model& model) {
    if (tabled_starting_values(model.calibration)) return initial_value_vfi_nolabor;
    return model.derived.one_minus_beta * steady_state_utility_nolabor(model);
}

// egm_nolabor: its starting continuation value is i/1000 - offset at grid
// point i, the offset -u(c_ss)/(1-beta).
inline double egm_nolabor_start_offset(const Model& model) {
    if (tabled_starting_values(model.calibration)) return initial_value_egm_nolabor_offset;
    return -steady_state_utility_nolabor(model) / model.derived.one_minus_beta;
}

}  // namespace growth
