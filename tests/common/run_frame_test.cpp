/*
 * Compares the console text of a run, from banner to CPU report, character by character with what
 * is expected, and checks the arithmetic behind the reported times. Each report function writes to
 * a sink in memory, so blanks, line breaks and \r\n endings all count. The clock formula is tested
 * on made-up readings; for real readings only properties that hold on every machine are required.
 */
#include "common/run_frame.hpp"
#include "tests/support/test_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace growth {
namespace {

// Gives the print function a fresh string, so no case sees the output of another. Unlike the
// record tests of the output layer, the line endings are kept.
std::string console_of(const std::function<void(TextSink&)>& print) {
    std::string out;
    TextSink console = memory_sink(out);
    print(console);
    return out;
}

// Reports that need only the sink are passed by name; the others are wrapped in a lambda that
// supplies their values.
struct ConsoleCase {
    const char* what;
    std::function<void(TextSink&)> print;
    std::string expected;
};

TEST(RunFrame, ConsoleRecords) {
    const ConsoleCase cases[] = {
        {"banner", report_banner, "  \r\n Beginning of the Program Value Function Iteration\r\n  \r\n"},
        {"steady state without labor",
         [](TextSink& c) { report_steady_state(c, testing::baseline_model(ModelVariant::NoLabor)); },
         " Steady State values\r\n"
         " Output:    5.60926943471849      Capital:    74.5187781661103     \r\n"},
        {"steady state with labor continues on a second line",
         [](TextSink& c) { report_steady_state(c, testing::baseline_model(ModelVariant::WithLabor)); },
         " Steady State values\r\n"
         " Output:    1.74188629791393      Capital:    23.1408457260798      Labor: \r\n"
         "  0.310537106157275     \r\n"},
        {"shock chain, with the grave accent", [](TextSink& c) { report_shock_chain_size(c, calibration.nz); },
         "  \r\n"
         " For the stochastic shock, Tauchen`s approximation method with          41 \r\n"
         " points will be used.\r\n"
         "  \r\n"},
        {"solve announcement prints the widened tolerance",
         [](TextSink& c) { report_solve_announcement(c, calibration.tolerance); },
         " Beginning the iteration of the value function with an initial linear guess \r\n"
         " and the sup norm with a tolerance of   9.999999974752427E-007\r\n"
         "  \r\n"},
        {"elapsed time", [](TextSink& c) { report_elapsed(c, 12.5); },
         "  \r\n Elapsed time in the main program =   12.5000000000000      sec\r\n  \r\n"},
        {"end", report_end, "  \r\n End of the program\r\n  \r\n"},
        {"CPU report: system time in five columns, user time in eight",
         [](TextSink& c) {
             // The values are given as user, system, total, but the report prints the total first.
             write_cpu_report(c, CpuTimes{10.25f, 2.25f, 12.5f});
         },
         "  \r\n"
         " Program has used    12.50 seconds of CPU time,\r\n"
         " with    10.25 seconds of user time and  2.25 seconds of system time.\r\n"},
        {"CPU report: times too wide for their fields are asterisks",
         [](TextSink& c) {
             // 99999.994f rounds to 99999.99, which just fills eight columns. 99.995f is stored
             // slightly above the tie and rounds to 100.00, six characters for five columns, and
             // 100000.00 needs nine for eight.
             write_cpu_report(c, CpuTimes{99999.994f, 99.995f, 100000.0f});
         },
         "  \r\n"
         " Program has used ******** seconds of CPU time,\r\n"
         " with 99999.99 seconds of user time and ***** seconds of system time.\r\n"},
        // 0.155f lies above the decimal tie, 0.055f below it; the doubles of
        // the decimals lie the other way round.
        {"CPU report: the 4-byte value is rounded as it is stored",
         [](TextSink& c) {
             // The total is printed as given, not added up again: the two parts sum to about 0.21,
             // while the report shows 0.22.
             write_cpu_report(c, CpuTimes{0.155f, 0.055f, 0.215f});
         },
         "  \r\n"
         " Program has used     0.22 seconds of CPU time,\r\n"
         " with     0.16 seconds of user time and  0.05 seconds of system time.\r\n"},
    };
    for (const ConsoleCase& c : cases) EXPECT_EQ(console_of(c.print), c.expected) << c.what;
}

TEST(RunFrame, ProcessTimesAddUpInSinglePrecision) {
    const CpuTimes times = process_cpu_seconds();
    EXPECT_GE(times.user, 0.0f);
    EXPECT_GE(times.system, 0.0f);
    // Exact equality holds only if the total is the float sum of the two floats; adding in double
    // and rounding elsewhere could differ in the last bit.
    EXPECT_EQ(times.total, times.user + times.system);
}

// Worked by hand, with readings exact in binary so that the order of the
// operations shows: the gap between the two readings at start counts against
// the elapsed time, once. No reading of the clock itself: the wall clock may
// be stepped at any time.
TEST(RunFrame, ElapsedTimeLeavesOutTheCostOfOneReading) {
    // The result is t_end minus the second reading, minus the gap between the two readings. For
    // 100, 101 and 160.5 that is 59.5 - 1 = 58.5; in the third case the gap of 3600 uses up the
    // whole 3600 that follow it, which leaves 0.
    const struct {
        RunClock clock;
        double t_end;
        double elapsed;
    } cases[] = {
        {{100.0, 100.0}, 160.5, 60.5},
        {{100.0, 101.0}, 160.5, 58.5},
        {{1.7e9, 1.7e9 + 3600.0}, 1.7e9 + 7200.0, 0.0},
        {{1.7e9, 1.7e9 + 0.25}, 1.7e9 + 0.125, -0.375},  // a clock stepped back: negative, as it comes
    };
    for (const auto& c : cases) EXPECT_EQ(elapsed_until(c.clock, c.t_end), c.elapsed) << c.t_end;
    // With real readings only finiteness is asked for, not even a result of zero or more.
    // run_start has to come first, since run_elapsed measures from the readings kept in the clock.
    RunClock clock;
    run_start(clock);
    EXPECT_TRUE(std::isfinite(clock.t_first) && std::isfinite(clock.t_second));
    EXPECT_TRUE(std::isfinite(run_elapsed(clock)));
}

}  // namespace
}  // namespace growth
