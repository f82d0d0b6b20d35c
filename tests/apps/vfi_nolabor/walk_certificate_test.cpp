#include "apps/vfi_nolabor/walk_certificate.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace growth::vfi_nolabor {
namespace {

// The drift is the largest change of a neighbouring difference between two
// columns; without a previous column, or with entries that are not finite,
// no bound may hold.
TEST(WalkCertificates, DriftBoundsTheChangeOfNeighbouringDifferences) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> then, now;
        bool known;
        double drift;
    };
    const std::vector<Case> cases = {
        {"a shift changes no difference", {1.0, 2.0, 4.0}, {1.5, 2.5, 4.5}, true, 0.0},
        {"one difference changes", {1.0, 2.0, 4.0}, {1.0, 2.0, 4.25}, true, 0.25},
        {"the largest change counts", {0.0, 0.0, 0.0, 0.0}, {0.0, -0.5, 0.5, 0.625}, true, 1.0},
        {"an entry that is not a number", {1.0, 2.0, 4.0}, {1.0, nan, 4.0}, false, 0.0},
        {"an infinite entry last sweep", {1.0, inf, 4.0}, {1.0, 2.0, 4.0}, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nk = static_cast<std::int32_t>(c.now.size());
        WalkCertificates w = make_walk_certificates(nk);
        update_walk_drift(w, c.then.data(), nk);
        EXPECT_FALSE(w.drift_known) << "a first column has nothing to compare with";
        EXPECT_EQ(w.lowered(1.0, -1.0), 0.0);
        update_walk_drift(w, c.now.data(), nk);
        EXPECT_EQ(w.drift_known, c.known);
        if (c.known) {
            EXPECT_EQ(w.drift, c.drift);
        } else {
            EXPECT_EQ(w.lowered(1.0, -1.0), 0.0);
        }
    }
}

// A lowered bound is below the margin less the drift (the rounding allowance
// on top), and never positive once the drift has used the margin up.
TEST(WalkCertificates, LoweredBoundLeavesRoomForRounding) {
    const std::vector<double> then = {0.0, 1.0, 2.0}, now = {0.0, 1.0, 2.5};
    WalkCertificates w = make_walk_certificates(3);
    update_walk_drift(w, then.data(), 3);
    update_walk_drift(w, now.data(), 3);
    ASSERT_TRUE(w.drift_known);
    const double lowered = w.lowered(1.0, -100.0);
    EXPECT_GT(lowered, 0.0);
    EXPECT_LT(lowered, 1.0 - 0.5);
    EXPECT_EQ(w.lowered(0.5, -100.0), 0.0);
    EXPECT_EQ(w.lowered(0.25, -100.0), 0.0);
}

}  // namespace
}  // namespace growth::vfi_nolabor
