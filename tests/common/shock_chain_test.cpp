/*
 * Tests the chain that compute_shock_chain builds in three ways: by properties of its states and
 * rows, by single numbers worked out elsewhere, and by the text files write_shock_chain makes of
 * it. The fixture computes a new chain for each of its tests, so they share no state. z counts
 * from 0 but the matrices count from 1, and the loops shift between the two. The file tests format
 * their expected text from the same chain, so they check layout and not probabilities.
 */
#include "common/shock_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/normal_cdf.hpp"
#include "common/number_format.hpp"
#include "tests/common/in_directory.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

class CalibratedChain : public ::testing::Test {
protected:
    void SetUp() override {
        chain = make_shock_chain(calibration.nz);
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
    }
    ShockChain chain;
    const std::int32_t n = calibration.nz;
};

TEST_F(CalibratedChain, StatesAreSymmetricAroundZero) {
    // Index 20 is the middle of 41 states and must be exactly zero; mirrored states may differ in
    // the last bit and get a tolerance.
    EXPECT_EQ(chain.z[20], 0.0);
    for (std::int32_t i = 0; i < n; ++i) EXPECT_NEAR(chain.z[i], -chain.z[n - 1 - i], 1e-16) << i;
    for (std::int32_t i = 1; i < n; ++i) EXPECT_LT(chain.z[i - 1], chain.z[i]);
    // The comparison is exact, so the grouping matters: the deviation is rounded first and then
    // multiplied by the width of 3.
    const double z_max = (calibration.sigma / std::sqrt(1.0 - calibration.rho * calibration.rho)) * 3.0;
    EXPECT_EQ(chain.z[n - 1], z_max);
}

// The states to the last bit, worked out in IEEE double (Python floats) in the
// order of their formula: product, then division, then addition. Adding
// multiples of a step instead changes states 19, 32, 34, 37 and 40; the states
// are symmetric only to rounding (z_8 and z_34, z_2 and z_40 differ in the last
// bit).
TEST_F(CalibratedChain, StatesToTheLastBit) {
    const struct {
        std::int32_t i;
        double z;
    } states[] = {{1, -0x1.1378bd88b796cp-4},  {2, -0x1.05b2b40eae68dp-4}, {8, -0x1.661cf664eeaa6p-5},
                  {19, -0x1.b8c12f4125bd8p-8}, {20, -0x1.b8c12f4125be0p-9}, {21, 0x0.0p+0},
                  {30, 0x1.efd955294a75cp-6},  {32, 0x1.2f04d07cc9f2cp-5}, {34, 0x1.661cf664eeaa4p-5},
                  {37, 0x1.b8c12f4125be2p-5},  {40, 0x1.05b2b40eae68ep-4}, {41, 0x1.1378bd88b796cp-4}};
    for (const auto& state : states) EXPECT_EQ(chain.z[state.i - 1], state.z) << "z_" << state.i;
}

TEST_F(CalibratedChain, RowsAreProbabilityDistributions) {
    for (std::int32_t j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (std::int32_t m = 1; m <= n; ++m) {
            EXPECT_GE(chain.transition(j, m), 0.0);
            sum += chain.transition(j, m);
        }
        // Adding 41 terms with a sum near 1 can lose about 41 * 1.1e-16 = 4.5e-15, which the
        // tolerance covers.
        EXPECT_NEAR(sum, 1.0, 1e-14) << "row " << j;
        EXPECT_NEAR(chain.transition_cdf(j, n), 1.0, 1e-14) << "row " << j;
    }
}

// The last midpoint lies about 18.5 sigma above the mean of row 1. Taken as 1 - Phi(18.5) the
// entry is exactly 0, since Phi rounds to 1 there; taken as Phi(-18.5) it would be tiny but
// positive.
TEST_F(CalibratedChain, FarStatesGetExactlyZero) { EXPECT_EQ(chain.transition(1, 41), 0.0); }

// Turning the matrix by half a turn must leave it unchanged: (1, 1) pairs with (41, 41). The match
// is not exact because an upper tail and a lower tail round differently.
TEST_F(CalibratedChain, MirroredRowsAgree) {
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t m = 1; m <= n; ++m)
            EXPECT_NEAR(chain.transition(j, m), chain.transition(n + 1 - j, n + 1 - m), 1e-14);
}

// Exact equality holds only if the sums are built from left to right, as here. Another order of
// addition, or a last entry set to 1, could change the final bits.
TEST_F(CalibratedChain, CumulativeRowsAreRunningSums) {
    for (std::int32_t j = 1; j <= n; ++j) {
        double running = chain.transition(j, 1);
        EXPECT_EQ(chain.transition_cdf(j, 1), running);
        for (std::int32_t m = 2; m <= n; ++m) {
            running = running + chain.transition(j, m);
            EXPECT_EQ(chain.transition_cdf(j, m), running);
        }
    }
}

// Entries of the calibrated chain against the normal-distribution differences
// worked out in 50-digit arithmetic (mpmath) from the widened rho and sigma:
// a dropped persistence, the unconditional deviation as divisor or a shifted
// midpoint moves every one of them by far more than the rounding of Phi.
TEST_F(CalibratedChain, EntriesAreTheNormalProbabilitiesBetweenMidpoints) {
    struct Entry {
        std::int32_t j, m;
        double probability;
    };
    // Worked for (1, 1): the midpoint of z_1 and z_2 is -0.065572 and the mean rho z_1 is
    // -0.063891, so the entry is Phi(-0.001681 / 0.007) = Phi(-0.240) = 0.405. The list takes in
    // both end columns, which are tails, and inner columns, which are differences of two Phi
    // values.
    const Entry entries[] = {
        {1, 1, 0.40509058462616014667},   {1, 2, 0.1898187419623247899},    {1, 3, 0.16950561316664407436},
        {2, 1, 0.2430398814183042149},    {11, 8, 0.047438714450865499143}, {11, 10, 0.14714282260347875373},
        {11, 11, 0.18452295708392967655}, {21, 20, 0.16950560401832182453}, {21, 21, 0.18981874196232601113},
        {21, 22, 0.16950560401832182453}, {31, 32, 0.14714282260347875373}, {31, 33, 0.093563504621577583356},
        {40, 41, 0.2430398814183042149},  {41, 35, 0.011199993529390603448}, {41, 40, 0.1898187419623247899},
        {41, 41, 0.40509058462616014667},
    };
    for (const Entry& e : entries)
        EXPECT_NEAR(chain.transition(e.j, e.m), e.probability, 1e-15) << "(" << e.j << ", " << e.m << ")";
    // The states of the same computation: z_max, z_2 and z_30.
    EXPECT_NEAR(chain.z[40], 0.067253818862331439203, 4e-17);
    EXPECT_NEAR(chain.z[1], -0.063891127919214867243, 4e-17);
    EXPECT_NEAR(chain.z[29], 0.030264218488049147641, 4e-17);
}

// The smallest chain here has no inner columns, so the two tails share one midpoint and must add
// up to 1.
TEST(ShockChain, TwoStatesHaveOnlyEndEntries) {
    ShockChain chain = make_shock_chain(2);
    compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, 0.9, 0.1, 2, 3.0);
    for (std::int32_t j = 1; j <= 2; ++j) EXPECT_NEAR(chain.transition(j, 1) + chain.transition(j, 2), 1.0, 1e-15);
}

// Phi(-40) is about 1e-350, below the smallest subnormal double, so exact zero is the right
// answer.
TEST(Phi, MatchesKnownProbabilities) {
    EXPECT_EQ(Phi(0.0), 0.5);
    EXPECT_NEAR(Phi(1.0), 0.8413447460685429, 4e-16);
    EXPECT_NEAR(Phi(-1.959963984540054), 0.025, 1e-16);
    EXPECT_EQ(Phi(40.0), 1.0);
    EXPECT_EQ(Phi(-40.0), 0.0);
}

// Joins the values without a separator, so any blanks between them must come from
// format_free_double. first + count must not exceed the size of values.
std::string free_doubles(const std::vector<double>& values, std::size_t first, std::size_t count) {
    std::string text;
    for (std::size_t i = first; i < first + count; ++i) text += format_free_double(values[i]);
    return text;
}

// Columns 1 to nz land at positions 0 to nz - 1, so position 39 is column 40.
std::vector<double> row_of(const Matrix& m, std::int32_t j) {
    std::vector<double> row;
    for (std::int32_t k = 1; k <= m.nz; ++k) row.push_back(m(j, k));
    return row;
}

class CalibratedChainFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(CalibratedChainFiles, TauchenListingAndTransitionRecords) {
    testing::TempDir dir;
    ShockChain chain = make_shock_chain(calibration.nz);
    {
        // The writer is given no path, so its files land in the current directory. The inner scope
        // ends before they are read, and dir, declared earlier, outlives it.
        testing::InDirectory here(dir.path);
        ASSERT_TRUE(here.entered());
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
        write_shock_chain(chain, calibration.rho, calibration.sigma, parse_layout(GetParam()));
    }
    const std::int32_t n = calibration.nz;

    const testing::Records tauchen = testing::split_records(testing::read_file(dir.file("Tauchen.txt")));
    EXPECT_TRUE(tauchen.all_crlf);
    // 3 heading lines, 14 of states and 1 heading make 18; each matrix takes 14 * 41 = 574 lines,
    // with one heading between them: 18 + 574 + 1 + 574 = 1167.
    ASSERT_EQ(tauchen.lines.size(), 1167u);
    const std::vector<std::string>& l = tauchen.lines;
    EXPECT_EQ(l[0], " rho, sigma, n");
    EXPECT_EQ(l[1], "  0.949999988079071       7.000000216066837E-003          41");
    EXPECT_EQ(l[2], " Income States");
    for (std::size_t r = 0; r < 13; ++r) EXPECT_EQ(l[3 + r], free_doubles(chain.z, 3 * r, 3)) << "z line " << r + 1;
    EXPECT_EQ(l[16], free_doubles(chain.z, 39, 2));
    EXPECT_EQ(l[17], " Transition Matrix");
    // Each row is a record of its own: 13 lines of 3 values and one of 2.
    const std::size_t cdf_heading = 18 + 14 * static_cast<std::size_t>(n);
    EXPECT_EQ(l[cdf_heading], " Transition Matrix CDF");
    for (std::int32_t j = 1; j <= n; ++j) {
        // Row 2 starts at l[32]; its CDF row starts at l[607], the same offset counted from the
        // line after the CDF heading. The first and the last line of each row are compared.
        const std::size_t first = 18 + 14 * static_cast<std::size_t>(j - 1);
        const std::vector<double> row = row_of(chain.transition, j);
        const std::vector<double> cdf = row_of(chain.transition_cdf, j);
        EXPECT_EQ(l[first], free_doubles(row, 0, 3)) << "row " << j;
        EXPECT_EQ(l[first + 13], free_doubles(row, 39, 2)) << "row " << j;
        EXPECT_EQ(l[cdf_heading + 1 + first - 18], free_doubles(cdf, 0, 3)) << "cdf row " << j;
        EXPECT_EQ(l[cdf_heading + 1 + first - 18 + 13], free_doubles(cdf, 39, 2)) << "cdf row " << j;
    }

    // transition.txt: the rows of the matrix in one formatted write, never the cdf.
    const testing::Records transition = testing::split_records(testing::read_file(dir.file("transition.txt")));
    EXPECT_TRUE(transition.all_crlf);
    std::string stream;
    for (std::int32_t j = 1; j <= n; ++j)
        for (std::int32_t m = 1; m <= n; ++m) stream += format_fixed(chain.transition(j, m), 20, 10);
    // Records of 9 values run on across matrix rows: the fifth holds values 37 to 45, the last
    // four being from row 2. The 1681 values then fill 186 records and leave 7 for the last, 7 *
    // 20 = 140 characters. With 41 per record, each record is one row.
    const std::size_t per_record = std::string(GetParam()) == "9F20.10" ? 9 : 41;
    const std::size_t values = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    ASSERT_EQ(transition.lines.size(), (values + per_record - 1) / per_record);
    // substr stops at the end of the stream, so the short last record needs no special case. The
    // count asserted above keeps the start position within the stream.
    for (std::size_t r = 0; r < transition.lines.size(); ++r)
        ASSERT_EQ(transition.lines[r], stream.substr(r * per_record * 20, per_record * 20)) << "record " << r + 1;
    EXPECT_EQ(transition.lines.back().size(), per_record == 9 ? 140u : 820u);
}

// The strings serve twice: parse_layout turns them into the writer's layout, and the test picks
// the expected record length by comparing with the first.
INSTANTIATE_TEST_SUITE_P(BothLayouts, CalibratedChainFiles, ::testing::Values("9F20.10", "41F20.10"));

}  // namespace
}  // namespace growth
