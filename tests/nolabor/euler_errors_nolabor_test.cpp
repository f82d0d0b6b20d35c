#include "nolabor/euler_errors_nolabor.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/interpolation.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/threads_for_regions.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::NoLabor);
}  // namespace

namespace growth {
namespace {

constexpr std::int32_t nz = calibration.nz;

double gross_return(double k_next, double z) {
    return ((std::exp(z) * calibration.alpha) * std::pow(k_next, derived::alpha_minus_one) + 1.0) - calibration.delta;
}

// Next-period capital whose gross return at z = 0 is exactly r. The return
// falls as capital rises, so bisect over the ordered bit patterns of positive
// doubles.
double capital_with_return(double r) {
    std::uint64_t lo, hi;
    double a = 1.0, b = 1e6;
    std::memcpy(&lo, &a, 8);
    std::memcpy(&hi, &b, 8);
    while (lo + 1 < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        double k;
        std::memcpy(&k, &mid, 8);
        if (gross_return(k, 0.0) > r)
            lo = mid;
        else
            hi = mid;
    }
    double k;
    std::memcpy(&k, &hi, 8);
    return k;
}

// The baseline model on capital points `points`, with shock states z and
// transition p.
Model economy(const std::vector<double>& points, const std::vector<double>& z, const Matrix& p) {
    return testing::with_shocks(testing::with_grid(model, points), z, p);
}

Matrix shifted_identity(std::int32_t shift) {
    Matrix p = make_table(nz, nz);
    for (std::int32_t j = 1; j <= nz; ++j) p(j, (j - 1 + shift) % nz + 1) = 1.0;
    return p;
}

class InDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previous_ = buffer;
        ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }
    testing::TempDir dir_;
    std::string previous_;
};

using EulerErrorsNolaborFile = InDirectory;

// Consumption 1 in every state and capital whose return times beta rounds to
// exactly 1: the Euler equation holds to the last bit, whatever the value table.
TEST_F(EulerErrorsNolaborFile, PoliciesThatSatisfyTheEulerEquationGiveZerosAndAFileOfZeros) {
    double r = 1.0 / calibration.beta;
    for (int step = 0; step < 4 && calibration.beta * r != 1.0; ++step) r = std::nextafter(r, step % 2 ? 0.0 : 2.0);
    ASSERT_EQ(calibration.beta * r, 1.0) << "no return next to 1/beta rounds back to 1";
    const double k_next = capital_with_return(r);
    ASSERT_EQ(gross_return(k_next, 0.0), r);

    const std::int32_t nk = 5;
    const std::vector<double> points = {70.0, 72.0, 74.0, 76.0, 78.0};
    const std::vector<double> z(nz, 0.0);
    const Table g_k = make_table(nk, nz, k_next);
    const Table g_c = make_table(nk, nz, 1.0);
    const Table value = make_table(nk, nz, std::numeric_limits<double>::quiet_NaN());
    Table errors = make_table(nk, nz, 99.0);

    euler_errors_nolabor(economy(points, z, shifted_identity(0)), errors, value, g_k, g_c);

    for (const double e : errors.data) EXPECT_EQ(e, 0.0);
    const testing::Records file = testing::split_records(testing::read_file("euler_errors.txt"));
    EXPECT_TRUE(file.all_crlf);
    ASSERT_EQ(file.lines.size(), static_cast<std::size_t>(nk));
    std::string zeros;
    for (std::int32_t j = 0; j < nz; ++j) zeros += "        0.0000000000";
    for (const std::string& line : file.lines) EXPECT_EQ(line, zeros);
}

// A row concentrated on state m uses the policy chosen at (k_i, z_m) in the
// same row i: c_implied(i, j) = (beta * M(i, m))^-0.5.
TEST(EulerErrorsNolabor, ConcentratedTransitionRowUsesTheTargetStatesPolicyOfTheSameRow) {
    const std::int32_t nk = 7;
    const std::int32_t shift = 3;
    std::vector<double> points(nk), z(nz);
    for (std::int32_t i = 0; i < nk; ++i) points[i] = 60.0 + 4.5 * i;
    for (std::int32_t j = 0; j < nz; ++j) z[j] = -0.06 + 0.003 * j;
    Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) {
            g_k(i, j) = points[i - 1] + 0.37 * j - 2.0;  // between and beyond the nodes
            g_c(i, j) = 3.0 + 0.11 * i + 0.013 * j;
        }
    Table errors = make_table(nk, nz);
    compute_euler_errors_nolabor(economy(points, z, shifted_identity(shift)), errors, g_k, g_c);

    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) {
            const std::int32_t m = (j - 1 + shift) % nz + 1;
            const double c = interp_linear_scan(points.data(), g_c.column(m).data(), g_k(i, m), nk);
            const double marginal = (1.0 / (c * c)) * gross_return(g_k(i, m), z[m - 1]);
            const double implied = std::pow(calibration.beta * marginal, -0.5);
            EXPECT_EQ(errors(i, j), 1.0 - implied / g_c(i, j)) << i << ", " << j;
        }
}

// Every state reachable from every state with unequal weights, and the
// capital of state m chosen so that its return is 1/beta: today's consumption
// is then the power mean (sum over m of P(j, m) c_m^-2)^-1/2 of the next
// consumptions, worked out here apart from the routine. A sum that skips a
// state misses it by about that state's weight.
TEST(EulerErrorsNolabor, SpreadOutTransitionsGiveThePowerMeanOfNextConsumption) {
    const std::int32_t nk = 6;
    std::vector<double> points(nk), z(nz), c(nz);
    for (std::int32_t i = 0; i < nk; ++i) points[i] = 60.0 + 5.0 * i;
    Matrix p = make_table(nz, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        double row = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) row += p(j, m) = 1.0 + (j * m) % 5;
        for (std::int32_t m = 1; m <= nz; ++m) p(j, m) /= row;
    }
    Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
    const double target = (1.0 / calibration.beta - 1.0 + calibration.delta) / calibration.alpha;
    for (std::int32_t m = 1; m <= nz; ++m) {
        z[m - 1] = 0.004 * (m - 21);
        c[m - 1] = 4.0 + 0.05 * m;
        for (std::int32_t i = 1; i <= nk; ++i) {
            g_k(i, m) = std::pow(target / std::exp(z[m - 1]), 1.0 / (calibration.alpha - 1.0));
            g_c(i, m) = c[m - 1];
        }
    }
    Table errors = make_table(nk, nz);
    compute_euler_errors_nolabor(economy(points, z, p), errors, g_k, g_c);
    for (std::int32_t j = 1; j <= nz; ++j) {
        double mean = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) mean += p(j, m) / (c[m - 1] * c[m - 1]);
        const double expected = 1.0 - (1.0 / std::sqrt(mean)) / c[j - 1];
        for (std::int32_t i = 1; i <= nk; ++i) EXPECT_NEAR(errors(i, j), expected, 1e-13) << i << ", " << j;
    }
}

// The errors of a grid split into pieces of rows (several a column, the last
// one short) are the same bits with any number of threads, and each cell's
// next consumption is the interpolation of the whole column: policies whose
// capital leaves the grid on both sides, and a not-a-number policy.
TEST(EulerErrorsNolabor, SameBitsWithAnyNumberOfThreads) {
    const std::int32_t nk = 1100;
    std::vector<double> points(nk), z(nz);
    for (std::int32_t i = 0; i < nk; ++i) points[i] = 50.0 + 0.04 * i;
    for (std::int32_t m = 1; m <= nz; ++m) z[m - 1] = 0.004 * (m - 21);
    Matrix p = make_table(nz, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        double row = 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) row += p(j, m) = (std::abs(j - m) < 4) ? 1.0 + (j * m) % 5 : 0.0;
        for (std::int32_t m = 1; m <= nz; ++m) p(j, m) /= row;
    }
    Table g_k = make_table(nk, nz), g_c = make_table(nk, nz);
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j) {
            g_k(i, j) = 45.0 + 0.05 * i + 0.3 * std::sin(0.7 * i + j);
            g_c(i, j) = 3.0 + 0.001 * i + 0.01 * j;
        }
    g_k(700, 9) = std::numeric_limits<double>::quiet_NaN();

    const Model m = economy(points, z, p);
    Table one = make_table(nk, nz);
    {
        const testing::ThreadsForRegions use(1);
        compute_euler_errors_nolabor(m, one, g_k, g_c);
    }
    for (const int threads : testing::several_threads) {
        SCOPED_TRACE(threads);
        const testing::ThreadsForRegions use(threads);
        Table errors = make_table(nk, nz);
        compute_euler_errors_nolabor(m, errors, g_k, g_c);
        EXPECT_EQ(std::memcmp(errors.data.data(), one.data.data(), one.data.size() * sizeof(double)), 0);
    }
    // Cells at the pieces' edges, worked out here from whole columns.
    for (const std::int32_t i : {1, 512, 513, 700, 1024, 1025, nk})
        for (const std::int32_t j : {1, 9, nz}) {
            double sum = 0.0;
            for (std::int32_t m = 1; m <= nz; ++m) {
                const double c = interp_linear(points.data(), g_c.column(m).data(), g_k(i, m), nk);
                const double gross_return =
                    ((std::exp(z[m - 1]) * calibration.alpha) * std::pow(g_k(i, m), derived::alpha_minus_one) + 1.0) -
                    calibration.delta;
                sum = sum + p(j, m) * ((1.0 / (c * c)) * gross_return);
            }
            const double expected = 1.0 - std::pow(calibration.beta * sum, -1.0 / calibration.tau) / g_c(i, j);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(one(i, j))) << i << ", " << j;
            else
                EXPECT_EQ(one(i, j), expected) << i << ", " << j;
        }
}

}  // namespace
}  // namespace growth
