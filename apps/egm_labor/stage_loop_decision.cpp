/*
 * Turns the latest sup_norm into the stage loop's choice to stop, go on or give up.
 */
#include "apps/egm_labor/stage_loop_decision.hpp"

#include <cmath>

#include "common/model.hpp"

namespace growth::egm_labor {

StageDecision stage_loop_decision(const Model& model, double sup_norm, StageCheck check) {
    if (check == StageCheck::BeforeLoop)
        return sup_norm > model.calibration.tolerance ? StageDecision::AnotherPass : StageDecision::Stop;
    if (sup_norm < model.calibration.tolerance) return StageDecision::Stop;
    return std::isnan(sup_norm) ? StageDecision::Diverged : StageDecision::AnotherPass;
}

bool stage_loop_settled(const Model& model, double sup_norm, double best_before) {
    // Negated, so not-a-number counts as settled. With beta 0.95 and best 1e-4, 9.6e-5 is settled
    // and 9.4e-5 is not.
    return !(sup_norm < model.calibration.beta * best_before);
}

}  // namespace growth::egm_labor
