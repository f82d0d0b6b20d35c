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

// Whether the stage loop, after a pass that left sup_norm at or above the
// tolerance, has settled: the pass brought sup_norm no lower than beta times
// the best before it (best_before, the smallest of the first Bellman step's
// and the earlier passes'), less than one Bellman step alone takes off.
// Where the endogenous-grid stage's fixed point is not the Bellman step's
// (its slope is a cubic fit over the whole grid), the passes stall at a
// sup_norm of 1e-6 to 1e-3 above the tolerance and move only in their last
// digits from then on; Bellman steps from the best tables converge instead. A
// loop that converges in its first pass (the baseline) never gets here.
bool stage_loop_settled(const Model& model, double sup_norm, double best_before);

}  // namespace growth::egm_labor
