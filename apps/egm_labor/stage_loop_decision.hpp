// Whether the stage loop of egm_labor runs another pass.
#pragma once

#include "common/model.hpp"

namespace growth::egm_labor {

enum class StageCheck {
    BeforeLoop,  // after the first Bellman step
    AfterPass,   // after the Bellman step that ends a pass
};

enum class StageDecision { Stop, AnotherPass, Diverged };

// Before the loop a pass starts only if sup_norm is greater than the tolerance,
// so a value equal to it, or one that is not a number, ends the solve at once.
// After a pass the loop ends only if sup_norm is less than the tolerance: a value
// equal to it starts another pass. A sup_norm that is not a number at that point
// would repeat passes for ever (no comparison with it ever succeeds), so it is
// reported as Diverged instead.
StageDecision stage_loop_decision(const Model& model, double sup_norm, StageCheck check);

}  // namespace growth::egm_labor
