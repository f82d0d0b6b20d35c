// The loop guard against sequences of tables whose course is known: one that
// enters a cycle after a run-in, one that only comes close to repeating, the
// cap, and distances that stall or only seem to (the shapes real loops take).
#include "common/loop_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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
    // The same distance every time, tables that differ in the last bits: no
    // cycle (the stall rule ends such a loop only past its floor of iterations).
    ASSERT_GT(LoopGuard::stall_floor_iterations, 5000);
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

// Distances of the shapes the programs' loops take, with tables that drift in
// the last bits and never repeat, and where the stall rule ends the loop.
struct StallCase {
    const char* name;
    std::int64_t floor;
    double (*distance)(std::int64_t);
    std::int64_t limit;
    std::int64_t stops_at;  // 0: runs to the limit
    std::int64_t best_at;   // the iteration the message names
};

// Settles at 5.6e-5 by iteration 2, then moves by ~1e-15 per iteration, down
// and up, as egm_labor's stage loop on a grid of 20 points.
double settled_with_drift(std::int64_t k) {
    if (k == 1) return 6e-5;
    return 5.6327500e-05 + (k % 3 == 0 ? -1e-15 : 1e-15) * static_cast<double>(k % 7);
}
// Falls for 500 iterations, then flat: the stretch must reach the 500 too.
double flat_after_a_long_fall(std::int64_t k) {
    return k <= 500 ? 1.0 / static_cast<double>(k) : 0.002;
}
// Every iteration a new low by 1e-15 of itself, none by the margin: no progress.
double falls_only_by_rounding(std::int64_t k) {
    return 1e-4 * (1.0 - 1e-15 * static_cast<double>(k));
}
// The endogenous-grid loops on a grid of ten points: a dip at iteration 260,
// a rise and fall over 2050 iterations, then on to the tolerance.
double dip_then_hump(std::int64_t k) {
    const double x = static_cast<double>(k);
    if (k <= 260) return 0.4 - 0.38 * x / 260.0;
    if (k <= 2310) return 0.02 + 0.1 * std::sin(3.14159265358979 * (x - 260.0) / 2050.0);
    return 0.0199 * std::pow(0.99, x - 2310.0);
}
// Falling by a relative 1e-7 per iteration, below the margin each time but a
// new low by the margin every ten: slow, real progress.
double slow_progress(std::int64_t k) {
    return std::pow(1.0 - 1e-7, static_cast<double>(k));
}

TEST(LoopGuard, ALoopThatMakesNoRealNewLowForLongEndsAsStalled) {
    const std::int64_t floor = LoopGuard::stall_floor_iterations;
    const StallCase cases[] = {
        {"settled with drift", floor, settled_with_drift, 3 * floor, 2 + floor, 2},
        {"settled, a smaller floor", LoopGuard::stall_floor_passes, settled_with_drift, floor,
         2 + LoopGuard::stall_floor_passes, 2},
        {"flat after a long fall", 100, flat_after_a_long_fall, floor, 1000, 500},
        {"falls only by rounding", floor, falls_only_by_rounding, 3 * floor, 1 + floor, 1},
        {"a dip and a hump of 2050", floor, dip_then_hump, 3 * floor, 0, 0},
        {"slow progress", floor, slow_progress, 3 * floor, 0, 0},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopGuard guard("test loop", 0, 1e-9, nullptr, c.floor);
        std::string message;
        const std::int64_t n = stopped_after(
            guard, c.limit,
            [&](std::int64_t k, Table& t) {
                t.data.assign(t.data.size(), 1.0 + static_cast<double>(k) * 0x1p-40);
                return c.distance(k);
            },
            &message);
        EXPECT_EQ(n, c.stops_at) << message;
        if (c.stops_at == 0) continue;
        char best[64];
        std::snprintf(best, sizeof best, "%.17g", c.distance(c.best_at));
        EXPECT_EQ(message.rfind("test loop stopped without converging after " + std::to_string(n) +
                                    " iterations (stalled: its distance has not fallen below " + best +
                                    " (its best, less a relative 1e-06) since iteration " +
                                    std::to_string(c.best_at) + "): last distance ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("tolerance 1.0000000000000001e-09"), std::string::npos) << message;
    }
}

TEST(LoopGuard, TheCapComesBeforeAStallAtTheSameIteration) {
    LoopGuard guard("capped", 101, 1e-6, nullptr, 100);
    std::string message;
    EXPECT_EQ(stopped_after(
                  guard, 1000,
                  [](std::int64_t k, Table& t) {
                      t.data.assign(t.data.size(), static_cast<double>(k));
                      return 0.5;
                  },
                  &message),
              101);
    EXPECT_NE(message.find("(max_iterations reached)"), std::string::npos) << message;
}

}  // namespace
}  // namespace growth
