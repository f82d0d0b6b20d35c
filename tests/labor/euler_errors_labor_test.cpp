// Euler-equation errors with labor: zero for policies that satisfy the
// equation, minus infinity where today's labor is 1, blind to the value table.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "labor/euler_errors_labor.hpp"
#include "tests/support/test_model.hpp"

namespace {
const growth::Model& model = growth::testing::baseline_model(growth::ModelVariant::WithLabor);
}  // namespace

namespace growth {
namespace {

// A stationary economy: every state moves to the middle state (z = 0) and
// everybody chooses the capital at which, with labor l0, the gross return
// is 1/beta; consumption and labor are the same everywhere. Such policies
// satisfy the Euler equation exactly (up to rounding).
struct Stationary {
    std::int32_t nk = 50;
    std::int32_t nz = calibration.nz;
    CapitalGrid grid;
    std::vector<double> z;
    Matrix transition = make_table(calibration.nz, calibration.nz);
    Table g_k, g_c, g_l, value;
    double l0 = 0.3;
    double c0 = 1.3;

    Stationary() {
        compute_capital_grid(grid, calibration.grid_coverage, nk, steady_state_labor.k_ss);
        z.resize(static_cast<std::size_t>(nz));
        for (std::int32_t j = 1; j <= nz; ++j) {
            z[j - 1] = 0.003 * (j - 21);
            transition(j, 21) = 1.0;
        }
        const double marginal = (1.0 / calibration.beta - 1.0 + calibration.delta) /
                                (calibration.alpha * std::pow(l0, derived::one_minus_alpha));
        const double k_star = std::pow(marginal, 1.0 / derived::alpha_minus_one);
        g_k = make_table(nk, nz, k_star);
        g_c = make_table(nk, nz, c0);
        g_l = make_table(nk, nz, l0);
        value = make_table(nk, nz, -1.0);
    }

    // The baseline model on this grid and these shocks.
    Model economy() const { return testing::with_shocks(testing::with_grid(model, grid.points), z, transition); }

    Table errors() const {
        Table e = make_table(nk, nz);
        compute_euler_errors_labor(economy(), e, g_k, g_c, g_l);
        return e;
    }
};

TEST(EulerErrorsLabor, PoliciesThatSatisfyTheEulerEquationHaveNoError) {
    const Stationary s;
    ASSERT_GT(s.g_k(1, 1), s.grid.points.front());
    ASSERT_LT(s.g_k(1, 1), s.grid.points.back());
    const Table e = s.errors();
    for (double x : e.data) EXPECT_LT(std::fabs(x), 1e-13);
}

TEST(EulerErrorsLabor, LaborOfOneTodayGivesMinusInfinity) {
    Stationary s;
    s.g_l(3, 7) = 1.0;  // far from the capital chosen, so tomorrow's labor is unaffected
    const Table e = s.errors();
    EXPECT_EQ(e(3, 7), -std::numeric_limits<double>::infinity());
    EXPECT_LT(std::fabs(e(3, 8)), 1e-13);
    EXPECT_LT(std::fabs(e(4, 7)), 1e-13);
}

TEST(EulerErrorsLabor, ErrorIsRelativeToTodaysConsumption) {
    // Today's consumption twice what the Euler equation implies: 1 - 1/2.
    Stationary s;
    for (std::int32_t j = 1; j <= s.nz; ++j) s.g_c(10, j) = 2.0 * s.c0;
    const Table e = s.errors();
    for (std::int32_t j = 1; j <= s.nz; ++j) EXPECT_NEAR(e(10, j), 0.5, 1e-13);
}

// Every state reachable from every state, with unequal weights, and next
// period's return 1/beta in every state: the capital chosen in state m
// offsets its productivity. Consumption c_m differs by state and labor is l0
// everywhere, so the Euler equation gives today's consumption as the power
// mean (sum over m of P(j, m) c_m^e)^(1/e), e = theta(1-tau) - 1, worked out
// here apart from the routine; a sum that skips a state misses it by about
// that state's weight.
TEST(EulerErrorsLabor, SpreadOutTransitionsGiveThePowerMeanOfNextConsumption) {
    Stationary s;
    for (std::int32_t j = 1; j <= s.nz; ++j) {
        double row = 0.0;
        for (std::int32_t m = 1; m <= s.nz; ++m) row += s.transition(j, m) = 1.0 + (j * m) % 7;
        for (std::int32_t m = 1; m <= s.nz; ++m) s.transition(j, m) /= row;
    }
    const double target = (1.0 / calibration.beta - 1.0 + calibration.delta) /
                          (calibration.alpha * std::pow(s.l0, derived::one_minus_alpha));
    std::vector<double> c(static_cast<std::size_t>(s.nz));
    for (std::int32_t m = 1; m <= s.nz; ++m) {
        c[m - 1] = s.c0 + 0.02 * (m - 21);
        const double k_m = std::pow(target / std::exp(s.z[m - 1]), 1.0 / derived::alpha_minus_one);
        for (std::int32_t i = 1; i <= s.nk; ++i) {
            s.g_k(i, m) = k_m;
            s.g_c(i, m) = c[m - 1];
        }
    }
    const double e = calibration.theta * (1.0 - calibration.tau) - 1.0;
    const Table errors = s.errors();
    for (std::int32_t j = 1; j <= s.nz; ++j) {
        double mean = 0.0;
        for (std::int32_t m = 1; m <= s.nz; ++m) mean += s.transition(j, m) * std::pow(c[m - 1], e);
        const double expected = 1.0 - std::pow(mean, 1.0 / e) / c[j - 1];
        for (std::int32_t i : {1, 17, s.nk}) EXPECT_NEAR(errors(i, j), expected, 1e-13) << i << ", " << j;
    }
}

// Runs euler_errors_labor in a fresh directory and returns euler_errors.txt.
std::string errors_file(const Stationary& s, const Table& value) {
    char pattern[] = "/tmp/euler-labor-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return {};
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Table e = make_table(s.nk, s.nz);
    euler_errors_labor(s.economy(), e, value, s.g_k, s.g_c, s.g_l);
    std::ifstream in("euler_errors.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return text.str();
}

TEST(EulerErrorsLabor, WritesOneRowPerLineAndIgnoresTheValueTable) {
    Stationary s;
    for (std::size_t q = 0; q < s.g_k.data.size(); ++q) s.g_k.data[q] *= 1.0 + 0.01 * std::sin(double(q));
    const std::string file = errors_file(s, s.value);
    Table other = s.value;
    for (double& v : other.data) v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(errors_file(s, other), file);

    // nk records of 41 fields of 20 columns, each ending in CR LF.
    ASSERT_EQ(file.size(), static_cast<std::size_t>(s.nk) * (41 * 20 + 2));
    for (std::int32_t i = 0; i < s.nk; ++i) EXPECT_EQ(file.substr(static_cast<std::size_t>(i) * 822 + 820, 2), "\r\n");
}

}  // namespace
}  // namespace growth
