// Where the programs with labor start: the tabled constants at the baseline's
// economy and tau, bit for bit (the default run's files depend on them), and
// elsewhere u(c_ss, l_ss) and -u(c_ss, l_ss)/(1-beta) at the model's steady
// state, the utility's kernel carrying theta on leisure as the tables do:
// (c^theta (1-l)^theta)^(1-tau) divided by (1-tau), theta (log c + log(1-l))
// at tau = 1.
#include "labor/starting_values_labor.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace growth {
namespace {

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

TEST(StartingValuesLabor, TabledAtTheBaselineComputedElsewhere) {
    const auto with = [](double tau, double theta, double sigma) {
        Calibration c = calibration;
        c.tau = tau;
        c.theta = theta;
        c.sigma = sigma;
        c.nk = 20;
        return build_model(c, ModelVariant::WithLabor);
    };
    const struct {
        const char* name;
        Model model;
        bool tabled;
    } cases[] = {
        {"the baseline", with(calibration.tau, calibration.theta, calibration.sigma), true},
        {"another shock process", with(calibration.tau, calibration.theta, 0.02), true},
        {"tau 3", with(3.0, calibration.theta, calibration.sigma), false},
        {"log utility", with(1.0, calibration.theta, calibration.sigma), false},
        {"theta 0.5", with(calibration.tau, 0.5, calibration.sigma), false},
    };
    for (const auto& c : cases) {
        const Model& m = c.model;
        const SteadyState& ss = m.steady_state;
        const double c_ss = ss.y_ss - m.calibration.delta * ss.k_ss;
        const double theta = m.calibration.theta;
        const double tau = m.calibration.tau;
        const double u = tau == 1.0 ? theta * std::log(c_ss) + theta * std::log(1.0 - ss.l_ss)
                                    : std::pow(std::pow(c_ss, theta) * std::pow(1.0 - ss.l_ss, theta), 1.0 - tau) /
                                          (1.0 - tau);
        const double vfi = c.tabled ? initial_value_vfi_labor : u;
        const double egm = c.tabled ? initial_value_egm_labor_offset : -u / (1.0 - m.calibration.beta);
        EXPECT_EQ(bits(vfi_labor_start(m)), bits(vfi)) << c.name;
        EXPECT_EQ(bits(egm_labor_start_offset(m)), bits(egm)) << c.name;
    }
}

// The tabled constants are the computed starts of the baseline to the last
// units.
TEST(StartingValuesLabor, TheTablesAreTheBaselinesComputedStarts) {
    const Model m = build_model(calibration, ModelVariant::WithLabor);
    const double u = steady_state_utility_labor(m);
    EXPECT_NEAR(u, initial_value_vfi_labor, 1e-14);
    EXPECT_NEAR(-u / m.derived.one_minus_beta, initial_value_egm_labor_offset, 1e-12);
}

}  // namespace
}  // namespace growth
