// The ergodic distribution over capital and shock: its two moves, fast
// against literal bit for bit; the accelerated search against the plain
// iteration; a policy whose distribution is known exactly; and its figures.
#include "common/ergodic_distribution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/shock_mixing.hpp"
#include "common/solver_error.hpp"
#include "common/stationary_distribution.hpp"
#include "tests/support/test_model.hpp"

namespace growth {
namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Random signed masses with runs of zeros (unreached states) and signed zeros.
std::vector<double> masses(std::size_t n, std::mt19937_64& random, std::size_t zero_first, std::size_t zero_last,
                           std::size_t nk) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(n);
    for (std::size_t q = 0; q < n; ++q) {
        const std::size_t i = q % nk;
        x[q] = (i < zero_first || i >= nk - zero_last) ? (q % 3 == 0 ? -0.0 : 0.0) : value(random);
    }
    return x;
}

Matrix random_chain(std::int32_t nz, std::mt19937_64& random) {
    std::uniform_real_distribution<double> value(0.0, 1.0);
    Matrix p = make_table(nz, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        double sum = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) sum += (p(j, m) = (m % 5 == 0) ? 0.0 : value(random));
        for (std::int32_t m = 1; m <= nz; ++m) p(j, m) /= sum;
    }
    return p;
}

// A chain that moves at most `reach` states in a period, as Tauchen's does
// where the far probabilities round to 0: the sums of the far states leave
// out the zero terms.
Matrix banded_chain(std::int32_t nz, std::int32_t reach, std::mt19937_64& random) {
    std::uniform_real_distribution<double> value(0.1, 1.0);
    Matrix p = make_table(nz, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        double sum = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) sum += (p(j, m) = std::abs(j - m) <= reach ? value(random) : 0.0);
        for (std::int32_t m = 1; m <= nz; ++m) p(j, m) /= sum;
    }
    return p;
}

// A policy that is not monotone in places, leaves the grid at both ends and
// lands exactly on points.
Table awkward_policy(const std::vector<double>& points, std::int32_t nz, std::mt19937_64& random) {
    const auto nk = static_cast<std::int32_t>(points.size());
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    Table g_k = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) {
            const double step = points[1] - points[0];
            double k = points[i - 1] + step * (jitter(random) + 0.3 * (j - nz / 2.0));
            if (i % 17 == 0) k = points[(i * 7) % nk];
            g_k(i, j) = k;
        }
    return g_k;
}

TEST(DistributionMoves, FastFormsEqualTheLiteralOnesBitForBit) {
    std::mt19937_64 random(29);
    for (const std::int32_t nk : {10, 13, 64, 203}) {
        for (const std::int32_t nz : {2, 3, 4, 7, 41}) {
            SCOPED_TRACE(::testing::Message() << "nk " << nk << ", nz " << nz);
            std::vector<double> points(static_cast<std::size_t>(nk));
            for (std::int32_t i = 0; i < nk; ++i) points[i] = 10.0 + 0.25 * i;
            const CapitalLottery lottery = capital_lottery(awkward_policy(points, nz, random), points);
            const Matrix chains[] = {random_chain(nz, random), banded_chain(nz, 1, random)};
            const std::size_t n = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
            for (const Matrix& p : chains)
            for (const std::size_t zeros : {std::size_t{0}, std::size_t{3}, std::size_t{9}}) {
                const std::vector<double> from = masses(n, random, zeros, zeros / 2, static_cast<std::size_t>(nk));
                std::vector<double> literal(n), fast(n, 7.0);
                move_capital_literal(lottery, from.data(), literal.data());
                move_capital(lottery, from.data(), fast.data());
                EXPECT_TRUE(same_bits(literal, fast)) << "move, zeros " << zeros;

                const RowRange rows = moved_rows(lottery, from.data());
                for (std::int32_t i = 0; i < nk; ++i) {
                    if (i >= rows.first && i < rows.end) continue;
                    for (std::int32_t j = 0; j < nz; ++j) {
                        ASSERT_EQ(literal[static_cast<std::size_t>(j) * nk + i], 0.0) << "row " << i;
                    }
                }
                std::vector<double> mixed_literal(n), mixed(n, 7.0);
                mix_shocks_literal(p, literal.data(), mixed_literal.data(), nk);
                mix_shocks(p, literal.data(), mixed.data(), nk, rows);
                EXPECT_TRUE(same_bits(mixed_literal, mixed)) << "mix, rows " << rows.first << ".." << rows.end;
                mix_shocks(p, literal.data(), mixed.data(), nk, RowRange{0, nk});
                EXPECT_TRUE(same_bits(mixed_literal, mixed)) << "mix, all rows";
            }
        }
    }
}

// 0 times an infinite or not-a-number mass is not a number: where a sum's
// zero terms multiply such a mass, the fast form keeps them as the literal one
// does, the masses of every other point included.
TEST(DistributionMoves, MixingCarriesMassesThatAreNotNumbersAsTheLiteralFormDoes) {
    std::mt19937_64 random(31);
    const std::int32_t nk = 37, nz = 11;
    const Matrix p = banded_chain(nz, 2, random);
    const std::size_t n = static_cast<std::size_t>(nk) * nz;
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::int32_t state;  // 1-based
        std::int32_t point;  // 0-based
        double mass;
    } cases[] = {{1, 0, std::nan("")}, {nz, nk - 1, infinity}, {6, 20, -infinity}, {2, 35, std::nan("")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state << ", point " << c.point << ", mass " << c.mass);
        std::vector<double> moved = masses(n, random, 0, 0, nk);
        moved[static_cast<std::size_t>(c.state - 1) * nk + static_cast<std::size_t>(c.point)] = c.mass;
        std::vector<double> literal(n), fast(n, 7.0);
        mix_shocks_literal(p, moved.data(), literal.data(), nk);
        mix_shocks(p, moved.data(), fast.data(), nk, RowRange{0, nk});
        EXPECT_TRUE(same_bits(literal, fast));
        // The premise: a far state, out of reach in a period, takes the mass's not-a-number.
        const std::int32_t far = c.state <= nz / 2 ? nz : 1;
        EXPECT_TRUE(std::isnan(literal[static_cast<std::size_t>(far - 1) * nk + static_cast<std::size_t>(c.point)]));
    }
}

// The lottery of every cell, found from its neighbour's segment where it can
// be, is the one lottery_point finds alone: policies that fall, jump, land on
// points, leave the grid and are not numbers.
TEST(CapitalLottery, EveryCellHasTheLotteryOfItsCapital) {
    const std::vector<double> points = {1.0, 1.5, 2.5, 2.75, 4.0, 6.0, 6.5};
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> columns[] = {
        {0.5, 1.0, 1.2, 1.5, 1.5, 2.6, 2.75, 3.9, 4.0, 6.4, 6.5, 7.0},
        {6.6, 6.5, 6.0, 5.0, 2.74, 2.75, 1.01, 1.0, 0.0, -1.0, 3.0, 3.0},
        {1.1, std::nan(""), 1.2, infinity, 2.6, -infinity, 6.49, 1.0, 6.5, 2.5, 2.5000000000000004, 1.4999999999999998}};
    Table g_k = make_table(12, 3);
    for (std::int32_t j = 1; j <= 3; ++j)
        for (std::int32_t i = 1; i <= 12; ++i) g_k(i, j) = columns[j - 1][static_cast<std::size_t>(i) - 1];
    const CapitalLottery lottery = capital_lottery(g_k, points);
    for (std::size_t cell = 0; cell < g_k.data.size(); ++cell) {
        const LotteryPoint alone = lottery_point(points, g_k.data[cell]);
        EXPECT_EQ(lottery.cells[cell].lower, alone.lower) << cell;
        EXPECT_EQ(std::memcmp(&lottery.cells[cell].weight, &alone.weight, sizeof(double)), 0) << cell;
    }
}

TEST(CapitalLottery, KeepsTheMeanAndStaysOnTheGrid) {
    const std::vector<double> points = {1.0, 2.0, 4.0, 5.0};
    const struct {
        double k;
        std::int32_t lower;
        double weight;
    } cases[] = {{0.5, 0, 1.0}, {1.0, 0, 1.0}, {1.5, 0, 0.5}, {2.0, 1, 1.0}, {3.5, 1, 0.25},
                 {4.75, 2, 0.25}, {5.0, 2, 0.0}, {9.0, 2, 0.0}};
    for (const auto& c : cases) {
        const LotteryPoint point = lottery_point(points, c.k);
        EXPECT_EQ(point.lower, c.lower) << c.k;
        EXPECT_EQ(point.weight, c.weight) << c.k;
        if (c.k >= points.front() && c.k <= points.back()) {
            EXPECT_DOUBLE_EQ(point.weight * points[point.lower] + (1.0 - point.weight) * points[point.lower + 1], c.k);
        }
    }
}

// Next capital the same from every point, between two grid points: the
// distribution is those two points in the lottery's shares, in each state
// the chain's stationary share.
TEST(ErgodicDistribution, AConstantPolicyHasItsLotteryAsDistribution) {
    Calibration c = calibration;
    c.nk = 50;
    c.nz = 5;
    const Model model = build_model(c, ModelVariant::NoLabor);
    const double k = 0.3 * model.grid.points[20] + 0.7 * model.grid.points[21];
    Table g_k = make_table(c.nk, c.nz, k);
    const CapitalLottery lottery = capital_lottery(g_k, model.grid.points);
    const ChainStatistics shocks = chain_statistics(model.chain);
    const ErgodicDistribution d = ergodic_distribution(model, g_k, lottery, shocks);
    const double weight = lottery_point(model.grid.points, k).weight;
    for (std::int32_t j = 1; j <= c.nz; ++j)
        for (std::int32_t i = 1; i <= c.nk; ++i) {
            const double expected = i == 21 ? weight : i == 22 ? 1.0 - weight : 0.0;
            EXPECT_NEAR(d.mass(i, j), expected * shocks.stationary[j - 1], 1e-12) << i << ", " << j;
        }
    const DistributionFigures f = distribution_figures(d, model.grid.points);
    EXPECT_NEAR(f.mean_capital, k, 1e-12);
    EXPECT_EQ(f.capital_p01, model.grid.points[20]);
    EXPECT_EQ(f.capital_p99, model.grid.points[21]);
    EXPECT_FALSE(f.leans_on_edge);
}

// The accelerated search finds the distribution the plain iteration does, on
// the baseline's chain and a policy of the solver's shape.
TEST(ErgodicDistribution, TheAcceleratedSearchAgreesWithThePlainIteration) {
    Calibration c = calibration;
    c.nk = 120;
    c.nz = 7;
    const Model model = build_model(c, ModelVariant::NoLabor);
    // Capital moving a tenth of the way to a state's own level each period.
    Table g_k = make_table(c.nk, c.nz);
    for (std::int32_t j = 1; j <= c.nz; ++j)
        for (std::int32_t i = 1; i <= c.nk; ++i)
            g_k(i, j) = 0.9 * model.grid.points[i - 1] + 0.1 * model.steady_state.k_ss * (1.0 + 3.0 * model.chain.z[j - 1]);
    const CapitalLottery lottery = capital_lottery(g_k, model.grid.points);
    const ChainStatistics shocks = chain_statistics(model.chain);
    const ErgodicDistribution fast = ergodic_distribution(model, g_k, lottery, shocks);
    std::vector<double> plain = starting_distribution(model, g_k, lottery, shocks);
    std::vector<double> scratch(plain.size());
    const StationarySearch search = iterate_stationary_distribution(
        plain,
        [&](std::span<const double> from, std::span<double> to) {
            advance_distribution(lottery, model.chain.transition, from, scratch, to);
        },
        1e-13, 100000);
    ASSERT_TRUE(search.converged);
    EXPECT_LT(fast.search.iterations, search.iterations / 2);
    double difference = 0.0, total = 0.0;
    for (std::size_t q = 0; q < plain.size(); ++q) {
        difference += std::fabs(fast.mass.data[q] - plain[q]);
        total += fast.mass.data[q];
    }
    // Capital forgets a tenth a period here: the distance is about ten residuals.
    EXPECT_LT(difference, 30 * distribution_tolerance);
    EXPECT_NEAR(total, 1.0, 1e-14);
}

TEST(ErgodicDistribution, FiguresOfAGivenDistribution) {
    const std::vector<double> points = {1.0, 2.0, 3.0, 4.0, 5.0};
    ErgodicDistribution d;
    d.mass = make_table(5, 2);
    // Marginal 0.005, 0.5, 0.49, 0.0, 0.005: 1 % reached at point 2, 99 % at point 3.
    d.mass(1, 1) = 0.005;
    d.mass(2, 1) = 0.25;
    d.mass(2, 2) = 0.25;
    d.mass(3, 2) = 0.49;
    d.mass(5, 2) = 0.005;
    d.search = {42, 1e-10, true};
    const DistributionFigures f = distribution_figures(d, points);
    EXPECT_DOUBLE_EQ(f.mean_capital, 0.005 * 1.0 + 0.5 * 2.0 + 0.49 * 3.0 + 0.005 * 5.0);
    EXPECT_EQ(f.capital_p01, 2.0);
    EXPECT_EQ(f.capital_p99, 3.0);
    EXPECT_EQ(f.first_point_share, 0.005);
    EXPECT_EQ(f.last_point_share, 0.005);
    EXPECT_TRUE(f.leans_on_edge);
    EXPECT_EQ(f.iterations, 42);
}

// A search that cannot converge (a cap too low for it) ends the run as a
// loop that does not converge; a policy that is not a number, as one that
// diverged.
TEST(StationaryDistribution, ASearchThatDoesNotConvergeSaysSo) {
    Matrix p = make_table(2, 2, 0.01);
    p(1, 1) = p(2, 2) = 0.99;
    std::vector<double> x = {1.0, 0.0};
    const DistributionStep step = [&](std::span<const double> from, std::span<double> to) {
        to[0] = from[0] * p(1, 1) + from[1] * p(2, 1);
        to[1] = from[0] * p(1, 2) + from[1] * p(2, 2);
    };
    const StationarySearch capped = iterate_stationary_distribution(x, step, 1e-15, 3);
    EXPECT_FALSE(capped.converged);
    EXPECT_THROW(require_converged(capped, "test loop", 1e-15), NotConverged);
    // Stopped by its cap, the accelerated search gives the step of its last
    // iterate: after one step, the step of the start.
    x = {1.0, 0.0};
    EXPECT_FALSE(find_stationary_distribution(x, step, 1e-15, 1).converged);
    EXPECT_DOUBLE_EQ(x[0], 0.99);
    EXPECT_DOUBLE_EQ(x[1], 0.01);
    x = {1.0, 0.0};
    const StationarySearch found = find_stationary_distribution(x, step, 1e-14, 100);
    EXPECT_TRUE(found.converged);
    EXPECT_NEAR(x[0], 0.5, 1e-14);
    x = {std::nan(""), 0.5};
    const StationarySearch broken = find_stationary_distribution(x, step, 1e-14, 100);
    EXPECT_FALSE(broken.converged);
    EXPECT_EQ(broken.iterations, 1);
    EXPECT_THROW(require_converged(broken, "test loop", 1e-14), SolverDiverged);
}

}  // namespace
}  // namespace growth
