/*
 * Checks the fast value function iteration against the literal one, and checks how both behave
 * when they cannot finish. solve gives each solver the same starting table and captures its
 * console text in memory, so tables and transcripts can be compared exactly. The remaining tests
 * plant a NaN in the starting values or supply a console that refuses output, and expect a
 * specific exception. Table indexes start at 1 here, while the grid and shock vectors start at 0.
 */
#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/solver_error.hpp"
#include "tests/nolabor/time_limit.hpp"
#include "tests/support/full_console.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/threads_for_regions.hpp"
#include "tests/support/test_model.hpp"

namespace growth::vfi_nolabor {
namespace {

constexpr std::int32_t nz = calibration.nz;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The baseline model on a grid of nk points.
struct Problem {
    Model model;
    explicit Problem(std::int32_t nk) : model(testing::model_with_nk(ModelVariant::NoLabor, nk)) {}
};

struct Solution {
    Table value, g_k, g_c;
    std::string console;
};

// The solver is a parameter so that both forms run through identical setup. The value table
// carries the initial guess in and the solution out, and the sink writes into s.console while the
// solver runs.
template <class Solver>
Solution solve(const Problem& p, std::int32_t nk, Solver solver) {
    Solution s{make_table(nk, nz, initial_value_vfi_nolabor), make_table(nk, nz), make_table(nk, nz), {}};
    TextSink console = memory_sink(s.console);
    solver(p.model, SolverSettings{}, console, s.value, s.g_k, s.g_c);
    return s;
}

// Comparing bytes is stricter than == for zeros, where 0.0 and -0.0 differ, and lets identical
// NaNs match. The size test comes first so that memcmp never reads past the shorter table.
bool same_bits(const Table& a, const Table& b) {
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

// The whole iteration on grids fine enough to converge: the fast form gives
// the literal one's tables and transcript, bit for bit and record for record.
class IterateValueNolaborGrid : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(IterateValueNolaborGrid, FastIterationEqualsTheLiteralOne) {
    {
        const std::int32_t nk = GetParam();
        const Problem p(nk);
        const Solution fast = solve(p, nk, iterate_value_nolabor);
        const Solution literal = solve(p, nk, iterate_value_nolabor_literal);
        EXPECT_TRUE(same_bits(fast.value, literal.value));
        EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
        EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
        EXPECT_EQ(fast.console, literal.console);

        // One progress record per sweep, numbered from 1, then the closing records.
        const testing::Records out = testing::split_records(fast.console);
        EXPECT_TRUE(out.all_crlf);
        ASSERT_GE(out.lines.size(), 3u);
        // The two closing records are the blank line and the success message; everything before
        // them must be a sweep record.
        const std::size_t sweeps = out.lines.size() - 2;
        for (std::size_t s = 1; s <= sweeps; ++s) {
            const std::string& line = out.lines[s - 1];
            // The record is 11 characters of label, 4 of sweep number, 18 of text and 16 of norm,
            // 49 in all. With 13 decimals the point falls at 33 + 2 = 35.
            ASSERT_EQ(line.size(), 49u) << line;
            EXPECT_EQ(line.substr(0, 11), "Iteration =");
            EXPECT_EQ(std::stoi(line.substr(11, 4)), static_cast<int>(s));
            EXPECT_EQ(line.substr(15, 18), "   with sup_norm =");
            EXPECT_EQ(line[35], '.') << line;  // F16.13: 0.ddddddddddddd
        }
        const double last_norm = std::stod(out.lines[sweeps - 1].substr(33));
        EXPECT_LT(last_norm, 1e-6);
        // The sweep before the last must not have converged already. The bound sits slightly under
        // 1e-6 because the norm is read back from text rounded to 13 decimals.
        EXPECT_GE(std::stod(out.lines[sweeps - 2].substr(33)), 9.9999e-7);
        EXPECT_EQ(out.lines[sweeps], "  ");
        EXPECT_EQ(out.lines[sweeps + 1].substr(0, 38), " Successfully converged with sup_norm ");

        // Consumption is what the resources leave after the capital chosen.
        for (std::int32_t i = 1; i <= nk; i += 37)
            for (std::int32_t j = 1; j <= nz; j += 10) {
                const double k = p.model.grid.points[i - 1];
                // Equality is exact, so the terms must be combined in the solver's own order;
                // regrouping them could change the last bit.
                EXPECT_EQ(fast.g_c(i, j), std::exp(p.model.chain.z[j - 1]) * std::pow(k, calibration.alpha) +
                                              derived::one_minus_delta * k - fast.g_k(i, j));
            }
    }
}

INSTANTIATE_TEST_SUITE_P(GridPoints, IterateValueNolaborGrid, ::testing::Values(150, 200));

TEST(IterateValueNolabor, SupNormThatIsNotANumberEndsTheIteration) {
    const std::int32_t nk = 40;
    const Problem p(nk);
    for (const bool literal : {false, true}) {
        // Every ordered comparison with NaN is false, so a loop waiting for the norm to fall below
        // the tolerance would never end; hence the time limit. The status is 0 for SolverDiverged
        // naming the stage, 2 for one that does not, and 1 for a normal return.
        const int status = testing::status_within(60, [&] {
            Table value = make_table(nk, nz, initial_value_vfi_nolabor);
            value(5, 3) = nan;
            Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
            std::string out;
            TextSink console = memory_sink(out);
            try {
                (literal ? iterate_value_nolabor_literal : iterate_value_nolabor)(p.model, SolverSettings{}, console,
                                                                                  value, g_k, g_c);
            } catch (const SolverDiverged& e) {
                const bool named = std::string(e.what()).find("iterate_value_nolabor") != std::string::npos;
                return named ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << (literal ? "literal" : "fast");
    }
}

// A failure inside the iteration must end it on every thread and reach the
// caller: a sup norm that is not a number, and a console that cannot take the
// first sweep's record.
TEST(IterateValueNolabor, FailuresEndTheStageWithAnyNumberOfThreads) {
    const std::int32_t nk = 40;
    const Problem p(nk);
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        // This needs a name: an unnamed temporary would be destroyed at the end of the statement,
        // before the solver runs.
        const testing::ThreadsForRegions use(threads);
        Table value = make_table(nk, nz, initial_value_vfi_nolabor);
        value(5, 3) = nan;
        Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
        std::string out;
        TextSink memory = memory_sink(out);
        EXPECT_THROW(iterate_value_nolabor(p.model, SolverSettings{}, memory, value, g_k, g_c), SolverDiverged);

        testing::FullConsole console;
        ASSERT_TRUE(console.opened());
        // A fresh table is needed because the first one holds the NaN, which could end the run
        // with SolverDiverged instead of the expected OutputError.
        Table start = make_table(nk, nz, initial_value_vfi_nolabor);
        EXPECT_THROW(iterate_value_nolabor(p.model, SolverSettings{}, console.sink, start, g_k, g_c), OutputError);
    }
}

}  // namespace
}  // namespace growth::vfi_nolabor
