// The moments of series whose answers are known without the code: a
// constant path, a series that alternates, a line, and series built from
// another with a known relation.
#include "common/moments.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
