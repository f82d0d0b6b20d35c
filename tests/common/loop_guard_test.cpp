// The loop guard against sequences of tables whose course is known: one that
// enters a cycle after a run-in, one that only comes close to repeating, and
// the cap.
#include "common/loop_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/solver_error.hpp"

namespace growth {
namespace {

// Iterations until the guard stops the loop (0: it never did within `limit`).
template <class Step>
std::int64_t stopped_after(LoopGuard& guard, std::int64_t limit, Step step, std::string* message = nullptr) {
    Table t = make_table(3, 2);
    for (std::int64_t n = 1; n <= limit; ++n) {
        const double distance = step(n, t);
        try {
            guard.after_iteration(n, distance, {&t});
        } catch (const NotConverged& stop) {
            if (message) *message = stop.what();
            EXPECT_EQ(stop.iterations, n);
            return n;
        }
    }
    return 0;
}

TEST(LoopGuard, AnExactCycleEndsTheLoopSoonAfterItBegins) {
    // A run-in of 37 iterations, then a cycle of period 5 (distances repeat too).
    for (const std::int64_t period : {1, 2, 5}) {
        LoopGuard guard("test loop", 0, 1e-6);
        std::string message;
        const std::int64_t n = stopped_after(
            guard, 100000,
            [&](std::int64_t k, Table& t) {
                const std::int64_t phase = k <= 37 ? k : 38 + (k - 38) % period;
                t.data.assign(t.data.size(), 0.25 * static_cast<double>(phase));
                return phase <= 37 ? 1.0 / static_cast<double>(k) : 0.125 * static_cast<double>(phase % period + 1);
            },
            &message);
        EXPECT_GT(n, 37) << period;
        EXPECT_LT(n, 4 * (37 + period) + 2) << period;  // Brent: within twice the first power of two past the run-in
        EXPECT_NE(message.find("test loop stopped without converging"), std::string::npos) << message;
        EXPECT_NE(message.find("bit for bit"), std::string::npos) << message;
        EXPECT_NE(message.find("tolerance 9.9999999999999995e-07"), std::string::npos) << message;
    }
}

TEST(LoopGuard, TablesThatOnlyComeCloseDoNotEndTheLoop) {
    LoopGuard guard("test loop", 0, 1e-6);
    // The same distance every time, tables that differ in the last bits.
    EXPECT_EQ(stopped_after(guard, 5000,
                            [](std::int64_t k, Table& t) {
                                t.data.assign(t.data.size(), 1.0 + static_cast<double>(k) * 0x1p-40);
                                return 0.5;
                            }),
              0);
}

TEST(LoopGuard, TheCapEndsTheLoopAtItsIteration) {
    LoopGuard guard("capped", 7, 1e-6);
    std::string message;
    EXPECT_EQ(stopped_after(
                  guard, 100,
                  [](std::int64_t k, Table& t) {
                      t.data.assign(t.data.size(), static_cast<double>(k));
                      return 1.0 / static_cast<double>(k);
                  },
                  &message),
              7);
    EXPECT_NE(message.find("after 7 iterations (max_iterations reached)"), std::string::npos) << message;
}

}  // namespace
}  // namespace growth
