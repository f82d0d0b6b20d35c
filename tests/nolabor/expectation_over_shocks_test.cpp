/*
 * Compares the fast averages of a table over the shocks with results built one entry at a time,
 * down to the last bit. Both tests compute the same transition matrix, fill tables from a
 * generator with a fixed seed, and plant a NaN or an infinity in some cases. The first checks
 * whole tables against a plain sum. The second checks the call that fills a range of rows and
 * returns their largest change: its rows against those of the call without the change, its return
 * value against a plain scan.
 */
#include "nolabor/expectation_over_shocks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/calibration.hpp"
#include "common/shock_chain.hpp"

namespace growth {
namespace {

constexpr std::int32_t nz = calibration.nz;

// Each entry as one sum over m = 1..nz in order, starting from 0.
Table expectation_one_by_one(const Table& x, const Matrix& p, double scale) {
    Table out = make_table(x.nk, nz);
    for (std::int32_t i = 1; i <= x.nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) {
            double sum = 0.0;
            // No term is skipped, even where p(j, m) is 0: zero times NaN or infinity is NaN and
            // must reach the sum. The order of the additions fixes the rounding, so another order
            // could change the last bit.
            for (std::int32_t m = 1; m <= nz; ++m) sum = sum + p(j, m) * x(i, m);
            out(i, j) = scale * sum;
        }
    return out;
}

TEST(ExpectationOverShocks, EveryEntryIsItsOwnSumInStateOrder) {
    ShockChain chain = make_shock_chain(nz);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma, nz,
                        calibration.tauchen_width);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-3.0, 1.0);
    struct Case {
        const char* name;
        std::int32_t nk;
        double special;  // written into one entry; 0 for none
    };
    // Taken in blocks of 16 rows, 64 rows are four blocks, 37 are two blocks and five rows more,
    // and 5 fill none.
    const std::vector<Case> cases = {
        {"rows filling whole blocks", 64, 0.0},
        {"rows past the last whole block", 37, 0.0},
        {"fewer rows than a block", 5, 0.0},
        {"an entry that is not a number", 37, std::numeric_limits<double>::quiet_NaN()},
        {"an infinite entry", 37, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        Table x = make_table(c.nk, nz);
        // Magnitudes lie between exp(-3), about 0.05, and exp(1), about 2.72. Mixed signs make
        // terms cancel, so a changed order of summing is more likely to show.
        for (double& v : x.data) v = std::exp(u(rng)) * (u(rng) < 0 ? -1.0 : 1.0);
        // NaN differs from 0.0, so this test lets it through. With 37 rows the entry lands in row
        // 19, inside the second block of 16.
        if (c.special != 0.0) x(c.nk / 2 + 1, nz) = c.special;  // a state some rows never reach
        Table out = make_table(c.nk, nz);
        expectation_over_shocks(x, chain.transition, calibration.beta, out);
        const Table expected = expectation_one_by_one(x, chain.transition, calibration.beta);
        // Bytes are compared because == would reject matching NaNs and accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(out.data.data(), expected.data.data(), out.data.size() * sizeof(double)), 0) << c.name;
    }
}

// The largest |a - b| over the rows [first, last), entry by entry: not a
// number if any difference is.
double largest_change_one_by_one(const Table& a, const Table& b, std::int32_t first, std::int32_t last) {
    double largest = 0.0;
    bool not_a_number = false;
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = first + 1; i <= last; ++i) {
            // The range counts from 0 and the tables from 1, so first = 3 and last = 40 cover rows
            // 4 to 40. An empty range leaves the result at 0.0.
            const double d = std::fabs(a(i, j) - b(i, j));
            // A NaN never compares greater than largest, so without this flag it would drop out of
            // the maximum unseen.
            not_a_number |= std::isnan(d);
            if (d > largest) largest = d;
        }
    return not_a_number ? std::numeric_limits<double>::quiet_NaN() : largest;
}

TEST(ExpectationOverShocks, RowsWithTheirChangeAreTheRowsOfTheWholeTable) {
    ShockChain chain = make_shock_chain(nz);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma, nz,
                        calibration.tauchen_width);
    const ShockTerms terms = make_shock_terms(chain.transition);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-3.0, 1.0);
    struct Case {
        const char* name;
        std::int32_t first, last;
        double previous_special;  // written into one entry of the previous table inside the rows; 0 for none
        double x_special;         // likewise into the table averaged
    };
    // Blocks of 16 rows and the rows past them; the largest change in either.
    const std::vector<Case> cases = {
        {"whole blocks", 16, 48, 0.0, 0.0},
        {"blocks and rows past them", 3, 40, 0.0, 0.0},
        {"fewer rows than a block", 60, 65, 0.0, 0.0},
        {"no rows", 20, 20, 0.0, 0.0},
        {"the largest change in a block", 16, 48, 50.0, 0.0},
        {"the largest change past the blocks", 3, 40, -50.0, 0.0},
        {"a previous entry that is not a number", 3, 40, nan, 0.0},
        {"an entry averaged that is not a number", 16, 48, 0.0, nan},
        {"an infinite entry averaged", 3, 40, 0.0, std::numeric_limits<double>::infinity()},
    };
    const std::int32_t nk = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table x = make_table(nk, nz), previous = make_table(nk, nz);
        for (double& v : x.data) v = std::exp(u(rng)) * (u(rng) < 0 ? -1.0 : 1.0);
        for (double& v : previous.data) v = u(rng);
        const std::int32_t row = c.last - 1;  // 1-based row c.last: the last row filled
        // Other entries of previous lie between -3 and 1, so a planted 50 or -50 decides the
        // largest change. For the range 16 to 48 it goes to row 47, among the rows compared.
        // Columns 7 and 20 need nz to be at least 20.
        if (c.previous_special != 0.0) previous(row, 7) = c.previous_special;
        if (c.x_special != 0.0) x(row, 20) = c.x_special;
        // Both tables start at -1 and are compared whole, so a row outside the range that only one
        // of the calls overwrites shows up too.
        Table out = make_table(nk, nz, -1.0), expected = make_table(nk, nz, -1.0);
        const double change =
            expectation_over_shocks_rows_change(x, terms, calibration.beta, out, previous, c.first, c.last);
        expectation_over_shocks_rows(x, terms, calibration.beta, expected, c.first, c.last);
        EXPECT_EQ(std::memcmp(out.data.data(), expected.data.data(), out.data.size() * sizeof(double)), 0);
        const double literal = largest_change_one_by_one(out, previous, c.first, c.last);
        // Two NaNs may differ in their bits, so here only being NaN has to agree; other values
        // must match exactly.
        EXPECT_EQ(std::isnan(change), std::isnan(literal)) << change << " " << literal;
        if (!std::isnan(literal)) {
            EXPECT_EQ(std::memcmp(&change, &literal, sizeof change), 0) << change << " " << literal;
        }
    }
}

}  // namespace
}  // namespace growth
