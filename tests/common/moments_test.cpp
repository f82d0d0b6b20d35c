// The moments of series whose answers are known without the code: a
// constant path, a series that alternates, a line, and series built from
// another with a known relation.
#include "common/moments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace growth {
namespace {

// Every statistic of a constant path: its value as mean, zero deviations,
// and (dividing by them) no correlation at all.
TEST(Moments, AConstantPath) {
    const std::vector<std::vector<double>> levels = {std::vector<double>(1000, 5.609269434718493),
                                                     std::vector<double>(1000, 0.1)};
    const std::vector<VariableMoments> m = path_moments(levels, {"y", "c"}, 1600.0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "y");
    EXPECT_EQ(m[0].mean, 5.609269434718493);
    EXPECT_EQ(m[1].mean, 0.1);
    for (const VariableMoments& v : m) {
        for (const SeriesStatistics& s : {v.logs, v.hp}) {
            EXPECT_EQ(s.std, 0.0);
            EXPECT_TRUE(std::isnan(s.relative_std));
            EXPECT_TRUE(std::isnan(s.autocorrelation));
            EXPECT_TRUE(std::isnan(s.correlation_with_y));
        }
    }
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The statistics in two passes against the literal form's eight, bit for bit:
// short series, odd lengths, a constant series (its figures 0/0), series that
// are not numbers or infinite somewhere, and a random walk's large values.
TEST(Moments, FastStatisticsEqualTheLiteralOnesBitForBit) {
    std::mt19937_64 random(29);
    std::normal_distribution<double> shock(0.0, 0.01);
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::size_t length;
        std::size_t odd_point;  // where `odd` replaces the second series' value (length: none)
        double odd;
        bool constant;  // the second series constant
    } cases[] = {{2, 2, 0.0, false},      {3, 3, 0.0, false},        {7, 7, 0.0, true},
                 {1001, 1001, 0.0, false}, {64, 0, std::nan(""), false}, {65, 64, infinity, false},
                 {33, 1, -infinity, false}, {17, 16, 1e300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << ", odd value at " << c.odd_point);
        std::vector<std::vector<double>> series(3, std::vector<double>(c.length));
        double walk = 50.0;
        for (std::size_t t = 0; t < c.length; ++t) {
            walk += shock(random) * 100.0;
            series[0][t] = std::log(1.0 + std::fabs(shock(random)));
            series[1][t] = c.constant ? 0.25 : 0.8 * series[0][t] + shock(random);
            series[2][t] = walk;
        }
        if (c.odd_point < c.length) series[1][c.odd_point] = c.odd;
        const std::vector<SeriesStatistics> fast = series_statistics(series);
        const std::vector<SeriesStatistics> literal = series_statistics_literal(series);
        ASSERT_EQ(fast.size(), literal.size());
        for (std::size_t v = 0; v < fast.size(); ++v) {
            EXPECT_TRUE(same_bits(fast[v].std, literal[v].std)) << v << ": " << fast[v].std;
            EXPECT_TRUE(same_bits(fast[v].relative_std, literal[v].relative_std)) << v;
            EXPECT_TRUE(same_bits(fast[v].autocorrelation, literal[v].autocorrelation)) << v;
            EXPECT_TRUE(same_bits(fast[v].correlation_with_y, literal[v].correlation_with_y)) << v;
        }
    }
}

TEST(Moments, SeriesWithKnownStatistics) {
    // 1, -1, 1, -1, ...: mean 0, standard deviation 1, autocorrelation -1.
    std::vector<double> alternating(1000), line(1000), scaled(1000), opposite(1000);
    for (std::size_t t = 0; t < alternating.size(); ++t) {
        alternating[t] = t % 2 == 0 ? 1.0 : -1.0;
        line[t] = static_cast<double>(t);
        scaled[t] = 3.0 * alternating[t] + 2.0;
        opposite[t] = -alternating[t];
    }
    EXPECT_EQ(shifted_mean(alternating), 0.0);
    EXPECT_DOUBLE_EQ(standard_deviation(alternating), 1.0);
    EXPECT_DOUBLE_EQ(first_autocorrelation(alternating), -1.0);
    // A line's lag is itself shifted: correlation 1.
    EXPECT_DOUBLE_EQ(first_autocorrelation(line), 1.0);
    // T values 0..T-1: variance (T^2 - 1) / 12.
    EXPECT_DOUBLE_EQ(standard_deviation(line), std::sqrt((1000.0 * 1000.0 - 1.0) / 12.0));
    const std::vector<SeriesStatistics> s = series_statistics({alternating, scaled, opposite});
    EXPECT_DOUBLE_EQ(s[0].std, 100.0);
    EXPECT_DOUBLE_EQ(s[0].relative_std, 1.0);
    EXPECT_DOUBLE_EQ(s[0].correlation_with_y, 1.0);
    EXPECT_DOUBLE_EQ(s[1].relative_std, 3.0);
    EXPECT_DOUBLE_EQ(s[1].correlation_with_y, 1.0);
    EXPECT_DOUBLE_EQ(s[2].correlation_with_y, -1.0);
}

// Of logs: a series growing at a constant rate has a log that is a line,
// whose HP cycle is 0 and whose log standard deviation is that of the line.
TEST(Moments, LevelsAreTakenInLogs) {
    std::vector<double> growing(200);
    for (std::size_t t = 0; t < growing.size(); ++t) growing[t] = std::exp(0.01 * static_cast<double>(t));
    const std::vector<VariableMoments> m = path_moments({growing}, {"y"}, 1600.0);
    EXPECT_NEAR(m[0].logs.std, 100.0 * 0.01 * std::sqrt((200.0 * 200.0 - 1.0) / 12.0), 1e-9);
    EXPECT_NEAR(m[0].hp.std, 0.0, 1e-8);
}

}  // namespace
}  // namespace growth
