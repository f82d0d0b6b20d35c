/*
 * Compares the interpolation that starts its segment search from a guess with the plain scan over
 * the nodes. Segment numbers are compared first, on queries placed where the choice between
 * segments is close. Columns of results are then compared byte by byte, from one call and from
 * calls that each handle a range of rows. Nodes in falling order are included, because the results
 * must agree there too.
 */
#include "common/hinted_interpolation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/interpolation.hpp"

namespace growth {
namespace {

// The labor model's capital grid at n points.
std::vector<double> labor_grid(std::int32_t n) {
    CapitalGrid grid;
    compute_capital_grid(grid, calibration.grid_coverage, n, steady_state_labor.k_ss);
    return grid.points;
}

// Queries that stress the segment rule: nodes, midpoints (ties go to the lower
// node), points one rounding step either side of them, far outside the nodes
// (where rounded distances tie), infinities and not-a-number.
std::vector<double> awkward_queries(const std::vector<double>& x, std::mt19937_64& rng) {
    std::vector<double> q;
    const auto n = static_cast<std::int32_t>(x.size());
    // Draws the lower node of a segment, so x[i + 1] exists. The range 0 to n - 2 is valid only
    // with at least two nodes.
    std::uniform_int_distribution<std::int32_t> pick(0, n - 2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < 10000; ++r) {
        const std::int32_t i = pick(rng);
        const double mid = 0.5 * (x[i] + x[i + 1]);
        switch (r % 8) {
            case 0:
                q.push_back(x[i]);
                break;
            case 1:
                q.push_back(mid);
                break;
            case 2:
                q.push_back(std::nextafter(mid, -INFINITY));
                break;
            case 3:
                q.push_back(std::nextafter(mid, INFINITY));
                break;
            case 4:
                q.push_back(std::nextafter(x[i + 1], -INFINITY));
                break;
            case 5:
                q.push_back(x[i] + unit(rng) * (x[i + 1] - x[i]));
                break;
            case 6:
                q.push_back(x[0] - 1e17 * unit(rng));
                break;
            default:
                // Of the rounds that get here, r % 16 == 7 goes up to 1e17 past the last node and
                // r % 16 == 15 stays within 1 of it. Doubles near 1e17 are 16 apart, so the
                // distances to neighbouring nodes can round to the same number.
                q.push_back(x[n - 1] + (r % 16 == 7 ? 1e17 : 1.0) * unit(rng));
                break;
        }
    }
    q.push_back(std::numeric_limits<double>::quiet_NaN());
    q.push_back(INFINITY);
    q.push_back(-INFINITY);
    // pick stops at n - 2, so case 0 does not reach the last node.
    q.push_back(x[n - 1]);
    return q;
}

TEST(HintedInterpolation, SameSegmentAsTheFullScanOnAwkwardQueries) {
    std::mt19937_64 rng(20240611);
    std::vector<std::vector<double>> node_sets = {labor_grid(1000), {1.0, 2.0}, {1.0, 2.0, 3.0}};
    std::vector<double> uneven;  // clustered, irregular steps
    // The steps grow from about 2.25 to about 92, so the ripple of at most 0.006 cannot break the
    // rising order.
    for (int i = 0; i < 300; ++i) uneven.push_back(std::pow(1.0 + i, 1.7) + 1e-3 * (i % 7));
    node_sets.push_back(uneven);
    for (const std::vector<double>& x : node_sets) {
        const auto n = static_cast<std::int32_t>(x.size());
        ASSERT_TRUE(nodes_increasing(x.data(), n));
        // Declared outside the query loop, so whatever one search leaves here is the next one's
        // guess. The queries jump about, which makes that guess often far off.
        std::int32_t hint = 0;
        for (const double t : awkward_queries(x, rng)) {
            const std::int32_t expected = segment_scan(x.data(), t, n);
            ASSERT_EQ(segment_hinted(x.data(), t, n, hint), expected) << "n=" << n << " t=" << t;
            // The guess may be n - 1, although segments start only at nodes 0 to n - 2; the search
            // has to cope with that value too.
            std::int32_t fresh = static_cast<std::int32_t>(rng() % static_cast<unsigned>(n));
            ASSERT_EQ(segment_hinted(x.data(), t, n, fresh), expected) << "n=" << n << " t=" << t;
        }
    }
}

TEST(HintedInterpolation, ManyPointFormMatchesTheScanBitForBit) {
    const std::vector<double> points = labor_grid(1000);
    const std::int32_t n = 1000;
    std::vector<double> y(n);
    std::vector<double> t(n);
    for (std::int32_t i = 0; i < n; ++i) {
        y[i] = std::sin(0.01 * i) - 3.0;
        // 7919 and 1000 share no factor, so the index visits each node once, moving 81 back or 919
        // forward at each step.
        t[i] = points[(i * 7919) % n] + 0.003 * std::cos(1.0 * i);  // unordered queries
    }
    t[5] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> fast(n);
    std::vector<double> scan(n);
    interp_linear_many_hinted(points.data(), y.data(), t.data(), n, fast.data());
    interp_linear_many_scan(points.data(), y.data(), t.data(), n, scan.data());
    // Bytes are compared because a not-a-number result does not equal itself under ==, while 0.0
    // and -0.0 would pass as equal.
    EXPECT_EQ(std::memcmp(fast.data(), scan.data(), n * sizeof(double)), 0);

    // Nodes that are not increasing go to the scan.
    std::vector<double> reversed(points.rbegin(), points.rend());
    interp_linear_many_hinted(reversed.data(), y.data(), t.data(), n, fast.data());
    interp_linear_many_scan(reversed.data(), y.data(), t.data(), n, scan.data());
    EXPECT_EQ(std::memcmp(fast.data(), scan.data(), n * sizeof(double)), 0);
}

// A column's queries split into pieces, each with its own first guess of the
// segment, give what one call gives, on increasing nodes and on others.
TEST(HintedInterpolation, PiecesOfTheQueriesGiveTheWholeCallsValues) {
    const std::vector<double> points = labor_grid(300);
    const std::int32_t n = 300;
    const std::vector<double> reversed(points.rbegin(), points.rend());
    std::vector<double> y(n);
    std::vector<double> t(n);
    for (std::int32_t i = 0; i < n; ++i) {
        y[i] = std::cos(0.02 * i);
        t[i] = points[(i * 37) % n] + 0.004 * std::sin(1.0 * i);
    }
    t[0] = points[0] - 1.0;
    t[n - 1] = std::numeric_limits<double>::quiet_NaN();
    for (const std::vector<double>* x : {&points, &reversed}) {
        std::vector<double> whole(n);
        interp_linear_many_hinted(x->data(), y.data(), t.data(), n, whole.data());
        // The 300 queries become 300 pieces of one, 42 pieces of 7 and a last one of 6, or pieces
        // of 128, 128 and 44.
        for (const std::int32_t rows : {1, 7, 128}) {
            std::vector<double> pieces(n);
            // Each call gets the full arrays and a row range, and its results land at their own
            // rows in pieces, so the whole buffer can be compared afterwards.
            for (std::int32_t first = 0; first < n; first += rows)
                interp_linear_rows_hinted(x->data(), y.data(), t.data(), n, nodes_increasing(x->data(), n), first,
                                          std::min(n, first + rows), pieces.data());
            EXPECT_EQ(std::memcmp(pieces.data(), whole.data(), n * sizeof(double)), 0) << "rows " << rows;
        }
    }
}

}  // namespace
}  // namespace growth
