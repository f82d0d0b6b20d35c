#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"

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

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::NoLabor);
}  // namespace

namespace growth::egm_nolabor {
namespace {

constexpr std::int32_t nz = calibration.nz;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The model of calibration c (the baseline by default) on a grid of nk points.
Model on_grid(std::int32_t nk, Calibration c = calibration) {
    return testing::model_with_nk(ModelVariant::NoLabor, nk, c);
}

Table starting_values(std::int32_t nk) {
    Table v = make_table(nk, nz);
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            v(i, j) = static_cast<double>(i) / 1000.0 - initial_value_egm_nolabor_offset;
    return v;
}

struct Solution {
    Table value, g_k, g_c;
    std::string console;
};

template <class Solver>
Solution solve(const Model& m, Solver solver) {
    const std::int32_t nk = m.nk();
    Solution s{starting_values(nk), make_table(nk, nz), make_table(nk, nz), {}};
    TextSink console = memory_sink(s.console);
    solver(m, SolverSettings{}, console, s.value, s.g_k, s.g_c);
    return s;
}

// A tolerance that the larger grids of the tests reach in a few hundred
// iterations.
constexpr double loose_tolerance = 1e-3;

bool same_bits(const Table& a, const Table& b) {
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

TEST(IterateEgmNolabor, FastIterationEqualsTheLiteralOne) {
    // 150 and 200 points: one piece of the expectation; 520: several, the
    // last one of 8 rows, and pieces of other sizes with each thread count
    // (to a looser tolerance, for time). The endogenous points and their
    // interpolation are one piece a column, and with several threads four
    // pieces a column at 520 points (one at 150 and 200).
    for (const std::int32_t nk : {150, 200, 520}) {
        SCOPED_TRACE(::testing::Message() << nk << " grid points");
        Calibration c = calibration;
        if (nk > 200) c.tolerance = loose_tolerance;
        const Model m = on_grid(nk, c);
        const Solution literal = solve(m, iterate_egm_nolabor_literal);
        Solution fast;
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const testing::ThreadsForRegions use(threads);
            fast = solve(m, iterate_egm_nolabor);
            EXPECT_TRUE(same_bits(fast.value, literal.value));
            EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
            EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
            EXPECT_EQ(fast.console, literal.console);
        }

        // Progress every 50 iterations, nothing in between.
        const testing::Records out = testing::split_records(fast.console);
        EXPECT_TRUE(out.all_crlf);
        ASSERT_FALSE(out.lines.empty());
        for (std::size_t r = 0; r < out.lines.size(); ++r) {
            const std::string& line = out.lines[r];
            EXPECT_EQ(line.substr(0, 12), " Iteration: ") << line;
            EXPECT_EQ(std::stoi(line.substr(12, 12)), static_cast<int>(50 * (r + 1))) << line;
            EXPECT_EQ(line.substr(24, 11), " Tolerance ") << line;
        }

        // Next-period capital interpolated in the endogenous capital lies
        // between grid points, and the policies are sensible.
        std::int32_t off_grid = 0;
        for (std::int32_t i = 1; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j) {
                const double k = m.grid.points[i - 1];
                EXPECT_GT(fast.g_c(i, j), 0.0);
                EXPECT_NEAR(fast.g_k(i, j), k, 0.1 * k);
                off_grid += (std::abs(fast.g_k(i, j) - k) > 0.0);
            }
        EXPECT_GT(off_grid, 0);
    }
}

// With tau other than 2 the utility is a real power (or, with tau = 1, a
// logarithm) taken apart from the points' sums; the fast form must still give
// the literal one's bits. 150 points: one piece a column in the last
// iteration's points; 520: three, so that the later pieces' rows start past
// the column's first.
TEST(IterateEgmNolabor, FastIterationEqualsTheLiteralOneAtOtherTau) {
    for (const double tau : {1.5, 3.0, 1.0}) {
        for (const std::int32_t nk : {150, 520}) {
            SCOPED_TRACE(::testing::Message() << "tau " << tau << ", " << nk << " grid points");
            Calibration c = calibration;
            c.tau = tau;
            if (nk > 200) c.tolerance = loose_tolerance;
            const Model m = on_grid(nk, c);
            const Solution literal = solve(m, iterate_egm_nolabor_literal);
            for (const int threads : testing::one_and_several_threads()) {
                SCOPED_TRACE(::testing::Message() << threads << " threads");
                const testing::ThreadsForRegions use(threads);
                const Solution fast = solve(m, iterate_egm_nolabor);
                EXPECT_TRUE(same_bits(fast.value, literal.value));
                EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
                EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
                EXPECT_EQ(fast.console, literal.console);
            }
        }
    }
}

// A starting table with a step up: the consumption of the rows beside it is
// small, so that the endogenous resources of every column fall there and the
// interpolation cannot walk or bisect them. The fast form must still give the
// literal one's bits; both stop at the iteration limit with the same table.
// At 520 points several threads split each column in four pieces of 130 rows:
// a step inside a piece, or beside the node whose resources part two pieces'
// queries, must make the column be done whole.
TEST(IterateEgmNolabor, ResourcesOutOfOrderGiveTheLiteralBits) {
    struct Case {
        std::int32_t nk;
        std::int32_t step;        // the first row raised
        std::int32_t iterations;  // before the distance is not a number
    };
    for (const Case& c : {Case{60, 30, 2}, Case{520, 200, 1}, Case{520, 131, 1}, Case{520, 261, 1}, Case{520, 500, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.nk << " grid points, step at row " << c.step);
        const std::int32_t nk = c.nk;
        const Model m = on_grid(nk);
        Table start = starting_values(nk);
        for (std::int32_t i = c.step; i <= nk; ++i)
            for (std::int32_t j = 1; j <= nz; ++j) start(i, j) += 0.05;
        // The first iteration's endogenous resources fall at the step.
        const double h = m.grid.step;
        const auto resources = [&](std::int32_t i) {
            const double d = (start(i + 1, 1) - start(i - 1, 1)) / (2.0 * h);
            return std::pow(d, m.derived.minus_inv_tau) + m.grid.points[i - 1];
        };
        ASSERT_GT(resources(c.step - 2), resources(c.step - 1));

        SolverSettings capped;
        capped.max_iterations = c.iterations;
        const auto stopped_value = [&](auto solver) {
            Solution s{start, make_table(nk, nz), make_table(nk, nz), {}};
            TextSink console = memory_sink(s.console);
            EXPECT_THROW(solver(m, capped, console, s.value, s.g_k, s.g_c), NotConverged);
            return s.value;
        };
        const Table literal = stopped_value(iterate_egm_nolabor_literal);
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const testing::ThreadsForRegions use(threads);
            EXPECT_TRUE(same_bits(stopped_value(iterate_egm_nolabor), literal));
        }
    }
}

// A starting table with a flat stretch, at tau other than 2: the slope of its
// inner rows is 0, their consumption infinite and their utility the power's
// limit (0 with tau above 1, an infinity below), not infinity times 0; with
// tau 0.5 (-1/tau even) a falling stretch too, whose consumption is a number
// and whose utility keeps the power's sign. The fast form takes the points'
// utility apart from its product loop there and must give the literal one's
// bits, whether the first iteration stops at its limit or at a distance that
// is not a number (with tau 3 the interpolation beside the stretch gives one
// row none; the product would give two).
TEST(IterateEgmNolabor, FlatAndFallingStretchesAtOtherTauGiveTheLiteralBits) {
    const std::int32_t nk = 60;
    struct Case {
        double tau;
        bool falling;
    };
    SolverSettings one_iteration;
    one_iteration.max_iterations = 1;
    for (const Case k : {Case{1.5, false}, Case{3.0, false}, Case{0.5, false}, Case{0.5, true}}) {
        SCOPED_TRACE(::testing::Message() << "tau " << k.tau << (k.falling ? ", falling" : ", flat"));
        Calibration c = calibration;
        c.tau = k.tau;
        const Model m = on_grid(nk, c);
        Table start = starting_values(nk);
        for (std::int32_t i = 31; i <= 40; ++i)
            for (std::int32_t j = 1; j <= nz; ++j) start(i, j) = k.falling ? start(60 - i, j) : start(30, j);
        const auto first_iteration = [&](auto solver) {
            Solution s{start, make_table(nk, nz), make_table(nk, nz), {}};
            TextSink console = memory_sink(s.console);
            try {
                solver(m, one_iteration, console, s.value, s.g_k, s.g_c);
                ADD_FAILURE() << "no stop";
            } catch (const NotConverged&) {
                s.console = "stopped";
            } catch (const SolverDiverged&) {
                s.console = "diverged";
            }
            return s;
        };
        const Solution literal = first_iteration(iterate_egm_nolabor_literal);
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const testing::ThreadsForRegions use(threads);
            const Solution fast = first_iteration(iterate_egm_nolabor);
            EXPECT_TRUE(same_bits(fast.value, literal.value));
            EXPECT_EQ(fast.console, literal.console);
        }
    }
}

TEST(IterateEgmNolabor, StopsAtADistanceEqualToTheTolerance) {
    const double tolerance = calibration.tolerance;
    struct Case {
        const char* name;
        double distance;
        bool continues;
    };
    const std::vector<Case> cases = {
        {"the starting distance", 1.0, true},
        {"just above the tolerance", std::nextafter(tolerance, 1.0), true},
        {"exactly the tolerance", tolerance, false},
        {"below the tolerance", 0.5 * tolerance, false},
        {"zero", 0.0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(egm_iteration_continues(model, c.distance, 7), c.continues) << c.name;
    EXPECT_EQ(tolerance, 9.999999974752427e-07);
}

// A failure inside the iteration must end it on every thread and reach the
// caller, not leave threads waiting for one that has left: a distance that is
// not a number (a starting table falling with capital), and a console that
// cannot take the first progress record.
TEST(IterateEgmNolabor, FailuresEndTheStageWithAnyNumberOfThreads) {
    const std::int32_t nk = 60;
    const Model m = on_grid(nk);
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        const testing::ThreadsForRegions use(threads);
        Table falling = starting_values(nk);
        for (double& v : falling.data) v = -v;
        Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
        std::string out;
        TextSink memory = memory_sink(out);
        EXPECT_THROW(iterate_egm_nolabor(m, SolverSettings{}, memory, falling, g_k, g_c), SolverDiverged);

        testing::FullConsole console;
        ASSERT_TRUE(console.opened());
        Table value = starting_values(nk);
        EXPECT_THROW(iterate_egm_nolabor(m, SolverSettings{}, console.sink, value, g_k, g_c), OutputError);
    }
}

TEST(IterateEgmNolabor, DistanceThatIsNotANumberEndsTheIteration) {
    try {
        egm_iteration_continues(model, nan, 12);
        FAIL() << "no error";
    } catch (const SolverDiverged& e) {
        EXPECT_NE(std::string(e.what()).find("iterate_egm_nolabor"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("12"), std::string::npos) << e.what();
    }
    // A starting table falling with capital has no positive derivative: the
    // consumption of the first iteration is not a number and so is its distance.
    const std::int32_t nk = 30;
    const Model m = on_grid(nk);
    for (const bool literal : {false, true}) {
        const int status = testing::status_within(30, [&] {
            Table value = starting_values(nk);
            for (double& v : value.data) v = -v;
            Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
            std::string out;
            TextSink console = memory_sink(out);
            try {
                (literal ? iterate_egm_nolabor_literal : iterate_egm_nolabor)(m, SolverSettings{}, console, value, g_k,
                                                                              g_c);
            } catch (const SolverDiverged&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(status, 0) << (literal ? "literal" : "fast");
    }
}

}  // namespace
}  // namespace growth::egm_nolabor
