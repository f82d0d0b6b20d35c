#include "apps/egm_labor/stage_loop_decision.hpp"

#include <cmath>

#include "common/calibration.hpp"

namespace growth::egm_labor {

StageDecision stage_loop_decision(double sup_norm, StageCheck check) {
    if (check == StageCheck::BeforeLoop)
        return sup_norm > calibration.tolerance ? StageDecision::AnotherPass : StageDecision::Stop;
    if (sup_norm < calibration.tolerance) return StageDecision::Stop;
    return std::isnan(sup_norm) ? StageDecision::Diverged : StageDecision::AnotherPass;
}

}  // namespace growth::egm_labor
