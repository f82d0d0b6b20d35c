/*
 * Pins the rule that picks a segment for a query, then checks that the faster searches keep to it.
 * Small worked examples and queries at the nodes fix the expected values; after that the plain
 * scan serves as the reference for segment numbers and for result bytes. Generators supply regular
 * grids, irregular nodes and extreme values, with fixed seeds so that a failing trial can be
 * repeated. The last tests cover nodes that are not increasing, the increasing test made from
 * pieces, and the form that takes many queries.
 */
#include "common/interpolation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "common/capital_grid.hpp"
#include "common/hinted_interpolation.hpp"

namespace growth {
namespace {

struct InterpCase {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    double t;
    double expected;
};

// The slopes 10 and 20 differ, so a value tells which segment was used: at 4 the last one gives 20
// + 2 * 20 = 60, at 0 the first gives 10 - 10 = 0. With decreasing nodes 2.2 lies between 3 and 2,
// yet the expected value continues the segment from 2 to 1, 20 + 0.2 * 10 = 22; the enclosing
// segment would give 24.
TEST(InterpLinear, WorkedExamples) {
    const std::vector<InterpCase> cases = {
        {"between nodes", {1, 2, 3}, {10, 20, 40}, 2.5, 30},
        {"tie goes to the lower node", {1, 2, 3}, {10, 20, 40}, 1.5, 15},
        {"below the nodes extends the first segment", {1, 2, 3}, {10, 20, 40}, 0, 0},
        {"above the nodes extends the last segment", {1, 2, 3}, {10, 20, 40}, 4, 60},
        {"at the last node", {1, 2, 3}, {10, 20, 40}, 3, 40},
        {"at an inner node uses the right segment", {1, 2, 3}, {10, 20, 40}, 2, 20},
        {"two nodes", {1, 2}, {10, 20}, 5, 50},
        {"decreasing nodes", {3, 2, 1}, {40, 20, 10}, 2.2, 20 + 0.2 * ((10.0 - 20.0) / (1.0 - 2.0))},
    };
    for (const InterpCase& c : cases) {
        const auto n = static_cast<std::int32_t>(c.x.size());
        // Allows 4 units in the last place, because 2.2 - 2 is not exactly 0.2 in binary.
        EXPECT_DOUBLE_EQ(interp_linear_scan(c.x.data(), c.y.data(), c.t, n), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(interp_linear(c.x.data(), c.y.data(), c.t, n), c.expected) << c.name;
    }
}

// At an inner node the segment to its right multiplies the slope by zero and
// gives the node's ordinate exactly; the segment to its left gives
// y(b-1) + (x(b) - x(b-1)) * slope, which on this data misses y(b) in the last
// bit at many nodes. At the last node only the last segment is left. Every
// form of the interpolation must follow the rule at the nodes.
TEST(InterpLinear, AtANodeTheSegmentToItsRightGivesTheOrdinateExactly) {
    CapitalGrid grid;
    compute_capital_grid(grid, 0.25, 40, 23.14084572607978);
    const std::vector<double>& x = grid.points;
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(7.0 * x[i]);
    int left_differs = 0;
    // Counts the inner nodes where the left segment misses the ordinate. Without such nodes, a
    // form that picked the wrong segment would still pass the exact comparisons below.
    for (std::int32_t b = 1; b + 1 < n; ++b) left_differs += interp_on_segment(x.data(), y.data(), x[b], b - 1) != y[b];
    ASSERT_GT(left_differs, 5) << "the data must tell the two segments apart at the nodes";

    // The slope is formed first and then multiplied by the distance. The comparison is exact, and
    // another order of operations could round the last bit differently.
    const double last = y[n - 2] + (x[n - 1] - x[n - 2]) * ((y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    std::vector<double> expected(y);
    expected[n - 1] = last;
    std::vector<double> reversed_queries(x.rbegin(), x.rend());
    struct Form {
        const char* name;
        std::function<double(double)> one;
    };
    // Begins at the last node while the first query is node 0, so the first guess is as far off as
    // an index can be. The hinted lambda holds this variable by reference.
    std::int32_t hint = n - 1;
    const std::vector<Form> forms = {
        {"scan", [&](double t) { return interp_linear_scan(x.data(), y.data(), t, n); }},
        {"fast", [&](double t) { return interp_linear(x.data(), y.data(), t, n); }},
        {"increasing", [&](double t) { return interp_linear_increasing(x.data(), y.data(), t, n); }},
        {"hinted", [&](double t) { return interp_linear_hinted(x.data(), y.data(), t, n, hint); }},
    };
    for (const Form& form : forms)
        for (std::int32_t b = 0; b < n; ++b)
            EXPECT_EQ(form.one(x[b]), expected[b]) << form.name << " at node " << b + 1;

    using Many = void (*)(const double*, const double*, const double*, std::int32_t, double*);
    const struct {
        const char* name;
        Many many;
    } many_forms[] = {{"many scan", interp_linear_many_scan},
                      {"many", interp_linear_many},
                      {"many hinted", interp_linear_many_hinted}};
    for (const auto& form : many_forms) {
        // The descending pass asks for the same nodes in falling order, so a search that carries
        // its place along must also move backwards. There out[q] belongs to node n - 1 - q.
        for (const bool descending : {false, true}) {
            const std::vector<double>& t = descending ? reversed_queries : x;
            std::vector<double> out(x.size());
            form.many(x.data(), y.data(), t.data(), n, out.data());
            for (std::int32_t q = 0; q < n; ++q) {
                const std::int32_t b = descending ? n - 1 - q : q;
                EXPECT_EQ(out[q], expected[b]) << form.name << (descending ? " descending" : "") << " at node " << b + 1;
            }
        }
    }
}

// Comparisons with not-a-number are false, so the search gets no guidance from them; whichever
// segment it settles on, the query must still carry through to the result.
TEST(InterpLinear, NotANumberQueryGivesNotANumber) {
    const std::vector<double> x{1, 2, 3}, y{10, 20, 40};
    EXPECT_TRUE(std::isnan(interp_linear(x.data(), y.data(), std::nan(""), 3)));
}

// The fast segment search must pick the scan's segment for every query:
// nodes, midpoints, their neighbouring doubles, far outside, infinities.
void expect_same_segments(const std::vector<double>& x, const std::vector<double>& queries) {
    const auto n = static_cast<std::int32_t>(x.size());
    // An ASSERT returns from this function only, so after a failure the calling test goes on to
    // its next node set.
    ASSERT_TRUE(nodes_increasing(x.data(), n));
    for (double t : queries)
        ASSERT_EQ(segment_increasing(x.data(), t, n), segment_scan(x.data(), t, n)) << "query " << t;
}

// For n nodes this gives 6n + 10006 queries, 16006 for 1000 nodes. x must not be empty, because
// its two ends set the range of the random queries.
std::vector<double> awkward_queries(const std::vector<double>& x, std::mt19937_64& rng) {
    std::vector<double> q;
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, -0.0, 1e300, -1e300, 1e20, -1e20, inf, -inf, std::nan("")}) q.push_back(v);
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (double v : {x[i], std::nextafter(x[i], inf), std::nextafter(x[i], -inf)}) q.push_back(v);
        if (i + 1 < x.size()) {
            const double mid = (x[i] + x[i + 1]) * 0.5;
            for (double v : {mid, std::nextafter(mid, inf), std::nextafter(mid, -inf)}) q.push_back(v);
        }
    }
    std::uniform_real_distribution<double> inside(x.front() - 2.0, x.back() + 2.0);
    for (int r = 0; r < 10000; ++r) q.push_back(inside(rng));
    return q;
}

TEST(InterpLinear, FastSegmentEqualsScanOnGrids) {
    std::mt19937_64 rng(7);
    CapitalGrid grid;
    for (std::int32_t n : {2, 3, 17, 200, 1000}) {
        compute_capital_grid(grid, 0.25, n, 23.14084572607978);
        expect_same_segments(grid.points, awkward_queries(grid.points, rng));
    }
}

TEST(InterpLinear, FastSegmentEqualsScanOnIrregularNodes) {
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 50; ++trial) {
        // Clustered nodes with gaps of very different sizes, some a few ulps apart.
        std::vector<double> x;
        double v = std::uniform_real_distribution<double>(-100.0, 100.0)(rng);
        const int n = 2 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            x.push_back(v);
            switch (rng() % 3) {
                case 0: v = std::nextafter(std::nextafter(v, 1e308), 1e308); break;
                case 1: v += 1e-9; break;
                // The draw can be 0.0, so 1e-12 keeps the nodes strictly rising: v stays below
                // about 3100 (100 + 60 * 50), where doubles are about 4.5e-13 apart.
                default: v += std::uniform_real_distribution<double>(0.0, 50.0)(rng) + 1e-12; break;
            }
        }
        expect_same_segments(x, awkward_queries(x, rng));
    }
}

// Node sets the capital grid never produces: magnitudes from subnormal to the
// largest double, both signs, nodes one ulp apart, differences that overflow.
// Queries at the nodes, their neighbouring doubles, midpoints formed in
// several ways (they round differently) and their neighbours, raw bit
// patterns, signed zeros, infinities and not-a-number values.
double random_magnitude(std::mt19937_64& rng) {
    // The exponent runs from -1075 to 1024, past both ends of the double range: 1024 gives
    // infinity, and -1075 gives the smallest subnormal or zero. A caller that needs finite values
    // has to filter them.
    const int e = static_cast<int>(rng() % 2100) - 1075;
    const double v = std::ldexp(1.0 + std::uniform_real_distribution<double>(0.0, 1.0)(rng), e);
    return rng() % 2 ? -v : v;
}

double random_bits(std::mt19937_64& rng) {
    const std::uint64_t b = rng();
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Returns finite, strictly increasing nodes for a kind from 0 to 5. Duplicates are dropped after n
// values are drawn, so the column can be shorter than n, even a single node.
std::vector<double> adversarial_nodes(std::mt19937_64& rng, int kind) {
    const double dmax = std::numeric_limits<double>::max();
    std::vector<double> x;
    const int n = 2 + static_cast<int>(rng() % 80);
    while (static_cast<int>(x.size()) < n) {
        double v = 0.0;
        switch (kind) {
            case 0:
                v = random_magnitude(rng);
                break;
            case 1:
                v = random_bits(rng);
                break;
            case 2:  // subnormals and zero
                // The cast to int comes before the subtraction because the unsigned remainder
                // would wrap instead of going negative.
                v = std::ldexp(static_cast<double>(static_cast<int>(rng() % 2000) - 1000), -1074);
                break;
            case 3:  // neighbours whose differences overflow
                // Each magnitude is about half the largest double or more, so the difference of
                // two nodes with opposite signs can become infinite.
                v = (rng() % 2 ? dmax : -dmax) * std::uniform_real_distribution<double>(0.5, 1.0)(rng);
                break;
            case 4:  // nodes a few ulps apart
                // Doubles are 2 apart at 1e16, so there are only 64 possible nodes, and up to 81
                // draws often repeat one.
                v = 1e16 + 2.0 * static_cast<double>(rng() % 64);
                break;
            default:
                v = std::uniform_real_distribution<double>(-1.0, 1.0)(rng) *
                    std::ldexp(1.0, static_cast<int>(rng() % 60) - 30);
        }
        // Not-a-number would break the ordering that the sort relies on, and nodes_increasing
        // refuses infinite nodes.
        if (std::isfinite(v)) x.push_back(v);
    }
    std::sort(x.begin(), x.end());
    // After the sort !(a < b) means equal, which also holds for -0.0 and 0.0, so only one zero
    // stays.
    x.erase(std::unique(x.begin(), x.end(), [](double a, double b) { return !(a < b); }), x.end());
    return x;
}

std::vector<double> adversarial_queries(const std::vector<double>& x, std::mt19937_64& rng) {
    const double inf = std::numeric_limits<double>::infinity();
    const double dmax = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double normal = std::numeric_limits<double>::min();
    std::vector<double> q = {0.0, -0.0, inf, -inf, std::nan(""), -std::nan(""), dmax, -dmax, tiny, -tiny, normal,
                             -normal};
    // Adds 1 + 2 * steps queries: 7 around a node, 3 around a midpoint.
    auto with_neighbours = [&q, inf](double v, int steps) {
        q.push_back(v);
        double up = v, down = v;
        for (int s = 0; s < steps; ++s) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, -inf);
            q.push_back(up);
            q.push_back(down);
        }
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        with_neighbours(x[i], 3);
        q.push_back(-x[i]);
        q.push_back(x[i] * 2.0);
        q.push_back(x[i] * 0.5);
        if (i + 1 < x.size()) {
            const double a = x[i], b = x[i + 1];
            // The formulas part company at the extremes: a + b overflows for two huge nodes of one
            // sign, b - a for huge nodes of opposite signs, and halving first can round away half
            // a unit of a subnormal.
            for (double m : {(a + b) * 0.5, (a + b) / 2.0, a + (b - a) * 0.5, a / 2.0 + b / 2.0, b - (b - a) * 0.5,
                             std::midpoint(a, b)})
                with_neighbours(m, 1);
            std::uniform_real_distribution<double> fraction(0.0, 1.0);
            for (int r = 0; r < 4; ++r) q.push_back(a + fraction(rng) * (b - a));
        }
        // Nodes i and i + 2 are about equally far from this query, a tie between nodes that are
        // not neighbours.
        if (i + 2 < x.size()) with_neighbours(x[i] / 2.0 + x[i + 2] / 2.0, 1);
    }
    for (int r = 0; r < 100; ++r) {
        q.push_back(random_bits(rng));
        q.push_back(random_magnitude(rng));
    }
    return q;
}

TEST(InterpLinear, FastFormEqualsScanOnAdversarialNodesAndQueries) {
    std::mt19937_64 rng(20240917);
    long queries = 0;
    for (int trial = 0; trial < 1800; ++trial) {
        const std::vector<double> x = adversarial_nodes(rng, trial % 6);
        if (x.size() < 2) continue;
        const auto n = static_cast<std::int32_t>(x.size());
        ASSERT_TRUE(nodes_increasing(x.data(), n));
        std::vector<double> y(x.size());
        // These ordinates can be infinite, so a result can be not-a-number; that is why the values
        // below are compared as bytes.
        for (double& v : y) v = random_magnitude(rng);
        for (const double t : adversarial_queries(x, rng)) {
            ++queries;
            // Segments are compared before values, since two different segments can give the same
            // value.
            ASSERT_EQ(segment_increasing(x.data(), t, n), segment_scan(x.data(), t, n))
                << "trial " << trial << " query " << std::hexfloat << t;
            const double fast = interp_linear(x.data(), y.data(), t, n);
            const double literal = interp_linear_scan(x.data(), y.data(), t, n);
            ASSERT_EQ(std::memcmp(&fast, &literal, sizeof fast), 0) << "trial " << trial << " query " << t;
        }
    }
    // Keeps the test from passing on too little: a column of 41 nodes yields 1619 queries, and
    // skipped or short columns would pull the total down.
    EXPECT_GT(queries, 2'000'000);
}

TEST(InterpLinear, UnorderedOrNonFiniteNodesFallBackToTheScan) {
    const double nan = std::nan("");
    // The last set does rise, but its infinite node must be refused as well. In {1, 1, 2} the
    // first segment has no width, so a slope there divides by zero and the result may not be
    // finite.
    const std::vector<std::vector<double>> node_sets = {
        {3, 2, 1}, {1, 3, 2, 4}, {1, 1, 2}, {1, nan, 3}, {nan, 2, 3}, {1, 2, std::numeric_limits<double>::infinity()}};
    for (const auto& x : node_sets) {
        const auto n = static_cast<std::int32_t>(x.size());
        EXPECT_FALSE(nodes_increasing(x.data(), n));
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i * i) + 1.0;
        for (double t : {-5.0, 0.5, 1.5, 2.0, 2.5, 3.5, 10.0}) {
            const double a = interp_linear(x.data(), y.data(), t, n);
            const double b = interp_linear_scan(x.data(), y.data(), t, n);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
    }
}

// The test of a column from its pieces agrees with the test of the whole
// column, wherever the fault lies: inside a piece, across the step from one
// piece to the next, at a piece's first or last node, in the short last piece.
TEST(InterpLinear, PiecewiseIncreasingTestAgreesWithTheWholeColumn) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    constexpr std::int32_t n = 11;
    constexpr std::int32_t rows = 4;  // pieces [0,4) [4,8) [8,11)
    struct Fault {
        std::int32_t at;
        double value;
    };
    // x starts as 0 to 10, and only the first two cases leave it increasing. {4, 3.0} and {3, 4.0}
    // make nodes 3 and 4 equal while the rows of each piece still rise among themselves, so the
    // fault shows only in the step between pieces. {10, 9.0} repeats node 9 inside the short last
    // piece.
    const std::vector<std::vector<Fault>> cases = {
        {}, {{2, 1.5}}, {{2, 0.5}}, {{4, 3.0}}, {{4, 2.5}}, {{3, 4.0}}, {{0, nan}}, {{8, nan}}, {{7, inf}}, {{10, -inf}},
        {{10, 9.0}}, {{5, 5.0}, {6, 5.0}}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<double> x(n);
        for (std::int32_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
        for (const Fault& f : cases[c]) x[f.at] = f.value;
        // One flag for each piece, three here. They are bytes because std::vector<bool> has no
        // data() to pass on.
        std::vector<std::uint8_t> ok;
        for (std::int32_t first = 0; first < n; first += rows)
            ok.push_back(nodes_increasing_rows(x.data(), first, std::min(n, first + rows)) ? 1 : 0);
        EXPECT_EQ(pieces_increasing(x.data(), n, rows, ok.data()), nodes_increasing(x.data(), n)) << "case " << c;
    }
}

TEST(InterpLinear, ManyPointFormEqualsSinglePointScanBitForBit) {
    std::mt19937_64 rng(3);
    CapitalGrid grid;
    compute_capital_grid(grid, 0.25, 300, 74.51877816611028);
    const std::int32_t n = 300;
    std::vector<double> y(n), t(n), fast(n), literal(n);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (std::int32_t i = 0; i < n; ++i) {
        y[i] = std::log(grid.points[i]) + 0.01 * noise(rng);
        // Scaling each node by its own random factor puts the queries out of order and can take
        // them outside the grid.
        t[i] = grid.points[i] * (1.0 + 0.3 * noise(rng));
    }
    // Random scaling would hardly ever hit a node or a midpoint exactly, so one of each is set by
    // hand.
    t[0] = grid.points[0];
    t[1] = (grid.points[4] + grid.points[5]) * 0.5;
    interp_linear_many(grid.points.data(), y.data(), t.data(), n, fast.data());
    interp_linear_many_scan(grid.points.data(), y.data(), t.data(), n, literal.data());
    EXPECT_EQ(std::memcmp(fast.data(), literal.data(), n * sizeof(double)), 0);
}

}  // namespace
}  // namespace growth
