/*
 * Checks that interpolation at sorted queries gives, bit for bit, what the plain scan gives.
 * Hand-picked edge cases and 300 random data sets go through one helper, which compares the whole
 * result first and then each contiguous run of queries. A further test pins down which segment
 * serves a query exactly at a node, where two segments meet and can round differently.
 */
#include "apps/egm_nolabor/interp_linear_sorted.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/interpolation.hpp"

namespace growth::egm_nolabor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

void expect_scan_results(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& t,
                         const char* name) {
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<double> sorted(x.size()), scan(x.size());
    interp_linear_many_sorted(x.data(), y.data(), t.data(), n, sorted.data());
    interp_linear_many_scan(x.data(), y.data(), t.data(), n, scan.data());
    // Bytes are compared, not values: a NaN result can then match a NaN, which == would refuse,
    // and 0.0 against -0.0 counts as a difference.
    EXPECT_EQ(std::memcmp(sorted.data(), scan.data(), sorted.size() * sizeof(double)), 0) << name;

    // Any run of the queries on its own, as threads take them.
    const bool increasing = nodes_increasing(x.data(), n);
    // Both flags describe the whole arrays, so each run is given the same two answers whatever its
    // bounds.
    const bool ascending = queries_ascending(t.data(), n);
    for (std::int32_t first = 0; first < n; ++first)
        for (std::int32_t last = first + 1; last <= n; ++last) {
            // The -1.0 fill shows up a run that writes into its neighbours' rows. With n = 5 there
            // are 15 runs.
            std::vector<double> rows(x.size(), -1.0);
            interp_linear_rows(x.data(), y.data(), t.data(), n, increasing, ascending, first, last, rows.data());
            EXPECT_EQ(std::memcmp(rows.data() + first, scan.data() + first, (last - first) * sizeof(double)), 0)
                << name << ": queries " << first << " to " << last;
            EXPECT_TRUE(std::all_of(rows.begin(), rows.begin() + first, [](double v) { return v == -1.0; })) << name;
            EXPECT_TRUE(std::all_of(rows.begin() + last, rows.end(), [](double v) { return v == -1.0; })) << name;
        }
}

TEST(InterpLinearManySorted, SameResultsAsTheScan) {
    struct Case {
        const char* name;
        std::vector<double> x, t;
    };
    // Each x and t need the same length, as the helper takes n from x for both. Doubles near 1e17
    // lie 16 apart, so subtracting a node of 1 or 2 from such a query gives the query back and the
    // distances tie.
    const std::vector<Case> cases = {
        {"inside, at nodes and halfway", {1, 2, 3, 4, 5}, {1, 1.5, 2, 2.5, 5}},
        {"below and above the nodes", {1, 2, 3, 4, 5}, {-7, 0.5, 3.2, 5.5, 40}},
        {"repeated queries", {1, 2, 3, 4, 5}, {2.2, 2.2, 2.2, 4.9, 4.9}},
        {"far outside: distances equal after rounding",
         {1, 1 + 1e-15, 1 + 2e-15, 1 + 3e-15, 2},
         {-1e17, -1e17, 1e16, 1e17, 1e17}},
        {"infinite queries", {1, 2, 3, 4, 5}, {-inf, 0, 2, 3, inf}},
        {"two nodes", {3, 4}, {3.5, 9}},
        {"nodes out of order: handed to the scan", {1, 3, 2, 4, 5}, {1, 2, 2.6, 3, 5}},
        {"queries out of order: handed to the scan", {1, 2, 3, 4, 5}, {4, 1, 2, 3, 5}},
        {"a query that is not a number", {1, 2, 3, 4, 5}, {1, 2, nan, 4, 5}},
        {"a node that is not a number", {1, 2, nan, 4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<double> y(c.x.size());
        // The ordinates -3, 7, 37, 87, 157 rise by a different amount on each segment, so that a
        // query put on the wrong one tends to show.
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = 10.0 * static_cast<double>(i * i) - 3.0;
        expect_scan_results(c.x, y, c.t, c.name);
    }
}

// Queries at the nodes: each inner node takes the segment to its right and
// gives its ordinate exactly; on this data the segment to the left would miss
// it in the last bit at many nodes.
TEST(InterpLinearManySorted, QueriesAtTheNodesGiveTheOrdinatesExactly) {
    const std::int32_t n = 40;
    std::vector<double> x(n), y(n);
    for (std::int32_t i = 0; i < n; ++i) {
        x[i] = 17.35563429455984 + 0.2373420074469724 * i;
        y[i] = std::sin(7.0 * x[i]);
    }
    int left_differs = 0;
    for (std::int32_t b = 1; b + 1 < n; ++b) left_differs += interp_on_segment(x.data(), y.data(), x[b], b - 1) != y[b];
    // If the left segment hit the ordinates too, the equalities below would hold for either choice
    // and prove nothing.
    ASSERT_GT(left_differs, 5);
    std::vector<double> out(n);
    interp_linear_many_walk(x.data(), y.data(), x.data(), n, out.data());
    for (std::int32_t b = 0; b + 1 < n; ++b) EXPECT_EQ(out[b], y[b]) << "node " << b + 1;
    // The last node has no segment to its right, so it is held to the result of segment n - 2,
    // rounding included, and not to y[n - 1].
    EXPECT_EQ(out[n - 1], interp_on_segment(x.data(), y.data(), x[n - 1], n - 2));
}

TEST(InterpLinearManySorted, SameResultsAsTheScanOnRandomSortedData) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> step(1e-3, 1.0), shift(-3.0, 3.0), u(0.0, 1.0);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = 2 + rng() % 60;
        std::vector<double> x(n), y(n), t(n);
        x[0] = shift(rng);
        for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
        for (double& v : y) v = shift(rng);
        // Queries spread beyond both ends, some exactly at nodes or midpoints.
        for (std::size_t i = 0; i < n; ++i) {
            const double r = u(rng);
            const std::size_t b = rng() % n;
            // The last branch spans x[0] - 2 to x[n - 1] + 2: nodes from 0 to 10 give queries from
            // -2 to 12. It also takes the midpoint draws whose b is the last node.
            t[i] = r < 0.2                ? x[b]
                   : r < 0.3 && b + 1 < n ? 0.5 * (x[b] + x[b + 1])
                                          : x[0] - 2.0 + u(rng) * (x[n - 1] - x[0] + 4.0);
        }
        std::sort(t.begin(), t.end());
        expect_scan_results(x, y, t, "random");
    }
}

}  // namespace
}  // namespace growth::egm_nolabor
