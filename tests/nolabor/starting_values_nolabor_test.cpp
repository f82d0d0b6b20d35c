// Where the programs without labor start: the tabled constants at the
// baseline's economy and tau, bit for bit (the default run's files depend on
// them), and elsewhere (1-beta) u(c_ss) and -u(c_ss)/(1-beta) at the model's
// steady state, u(c) = c^(1-tau) divided by (1-tau), log c at tau = 1.
#include "nolabor/starting_values_nolabor.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace growth {
namespace {

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

TEST(StartingValuesNolabor, TabledAtTheBaselineComputedElsewhere) {
    const auto with = [](double tau, double beta, double rho) {
        Calibration c = calibration;
        c.tau = tau;
        c.beta = beta;
        c.rho = rho;
        c.nk = 20;
        return build_model(c, ModelVariant::NoLabor);
    };
    const struct {
        const char* name;
        Model model;
        bool tabled;
    } cases[] = {
        {"the baseline", with(calibration.tau, calibration.beta, calibration.rho), true},
        {"another shock process", with(calibration.tau, calibration.beta, 0.9), true},
        {"tau 1.5", with(1.5, calibration.beta, calibration.rho), false},
        {"log utility", with(1.0, calibration.beta, calibration.rho), false},
        {"beta 0.95", with(calibration.tau, 0.95, calibration.rho), false},
    };
    for (const auto& c : cases) {
        const Model& m = c.model;
        const double c_ss = m.steady_state.y_ss - m.calibration.delta * m.steady_state.k_ss;
        const double tau = m.calibration.tau;
        const double u = tau == 1.0 ? std::log(c_ss) : std::pow(c_ss, 1.0 - tau) / (1.0 - tau);
        const double vfi = c.tabled ? initial_value_vfi_nolabor : (1.0 - m.calibration.beta) * u;
        const double egm = c.tabled ? initial_value_egm_nolabor_offset : -u / (1.0 - m.calibration.beta);
        EXPECT_EQ(bits(vfi_nolabor_start(m)), bits(vfi)) << c.name;
        EXPECT_EQ(bits(egm_nolabor_start_offset(m)), bits(egm)) << c.name;
    }
}

// The tabled constants are the computed starts of the baseline to the last
// units.
TEST(StartingValuesNolabor, TheTablesAreTheBaselinesComputedStarts) {
    const Model m = build_model(calibration, ModelVariant::NoLabor);
    const double u = steady_state_utility_nolabor(m);
    EXPECT_NEAR(m.derived.one_minus_beta * u, initial_value_vfi_nolabor, 1e-15);
    EXPECT_NEAR(-u / m.derived.one_minus_beta, initial_value_egm_nolabor_offset, 1e-12);
}

}  // namespace
}  // namespace growth
