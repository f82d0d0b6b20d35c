/*
 * Pins down the two rules that end the stage loop, using the baseline model with labor. One rule
 * turns a sup_norm and the moment of the check into a decision to stop, run another pass or report
 * divergence. The other compares a pass's sup_norm with the best before it. The inputs sit on each
 * threshold and one double to either side, so a change between a strict and a non-strict
 * comparison fails a row.
 */
#include "apps/egm_labor/stage_loop_decision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/calibration.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth::egm_labor {
namespace {

struct DecisionCase {
    const char* name;
    double sup_norm;
    StageCheck check;
    StageDecision expected;
};

TEST(StageLoopDecision, BeforeTheLoopAndAfterAPassDifferAtEqualityAndForNotANumber) {
    const double tol = calibration.tolerance;
    // Neighbouring doubles leave no gap in which a shifted threshold could go unnoticed.
    const double above = std::nextafter(tol, 1.0);
    const double below = std::nextafter(tol, 0.0);
    // Each ordered comparison with a NaN is false, so the direction in which a test is written
    // decides its outcome. Before the loop a NaN skips it; after a pass it has to be told apart
    // from convergence.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const DecisionCase cases[] = {
        {"before: equal skips the loop", tol, StageCheck::BeforeLoop, StageDecision::Stop},
        {"before: just above starts it", above, StageCheck::BeforeLoop, StageDecision::AnotherPass},
        {"before: below skips it", below, StageCheck::BeforeLoop, StageDecision::Stop},
        {"before: not a number skips it", nan, StageCheck::BeforeLoop, StageDecision::Stop},
        {"before: infinity starts it", inf, StageCheck::BeforeLoop, StageDecision::AnotherPass},
        {"after: equal runs another pass", tol, StageCheck::AfterPass, StageDecision::AnotherPass},
        {"after: just below stops", below, StageCheck::AfterPass, StageDecision::Stop},
        {"after: above runs another pass", above, StageCheck::AfterPass, StageDecision::AnotherPass},
        {"after: not a number diverged", nan, StageCheck::AfterPass, StageDecision::Diverged},
        {"after: infinity runs another pass", inf, StageCheck::AfterPass, StageDecision::AnotherPass},
        {"after: zero stops", 0.0, StageCheck::AfterPass, StageDecision::Stop},
    };
    for (const DecisionCase& c : cases)
        EXPECT_EQ(stage_loop_decision(model, c.sup_norm, c.check), c.expected) << c.name;
}

TEST(StageLoopDecision, TheToleranceIsTheWidenedSinglePrecisionValue) {
    // 1e-6 itself lies above the widened tolerance: another pass after a pass.
    EXPECT_EQ(stage_loop_decision(model, 1e-6, StageCheck::AfterPass), StageDecision::AnotherPass);
    EXPECT_EQ(stage_loop_decision(model, 1e-6, StageCheck::BeforeLoop), StageDecision::AnotherPass);
    // This literal is the tolerance itself, about 2.5e-15 below 1e-6, so it meets the equality
    // case and stops before the loop.
    EXPECT_EQ(stage_loop_decision(model, 9.999999974752427e-07, StageCheck::BeforeLoop), StageDecision::Stop);
}

// A pass has settled when it brings sup_norm no lower than beta times the
// best before it: less than one Bellman step alone takes off.
TEST(StageLoopDecision, APassSettlesWhenItDoesNoBetterThanABellmanStep) {
    const double beta = calibration.beta;
    const double best = 4.2e-6;
    // The equality row needs the tested code to round to this same product; comparing sup_norm /
    // best with beta could round differently.
    const double at_beta = beta * best;
    // A NaN must count as settled, which a plain sup_norm >= beta * best would deny.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double sup_norm;
        bool settled;
    } cases[] = {
        {"a pass that takes off a third", 2.8e-6, false},
        {"just below beta times the best", std::nextafter(at_beta, 0.0), false},
        {"beta times the best", at_beta, true},
        {"moved only in its last digits", 4.19e-6, true},
        {"above the best", 5e-6, true},
        {"not a number", nan, true},
    };
    for (const auto& c : cases) EXPECT_EQ(stage_loop_settled(model, c.sup_norm, best), c.settled) << c.name;
}

}  // namespace
}  // namespace growth::egm_labor
