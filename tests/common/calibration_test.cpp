// Every constant of the build against the decimal expansion of the double it
// must be: a constant taken from the decimal literal instead of its widened
// single-precision value, or a derived constant formed in another order, shows
// up here in the last bit.
#include "common/calibration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace growth {
namespace {

struct ConstantCase {
    const char* name;
    double value;
    const char* decimal;  // shortest decimal that reads back as the intended double
};

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void expect_bitwise(const ConstantCase& c) {
    const double expected = std::strtod(c.decimal, nullptr);
    EXPECT_EQ(bits(c.value), bits(expected)) << c.name << " is " << c.value << ", expected " << c.decimal;
}

TEST(Calibration, ParametersAreTheWidenedSinglePrecisionValues) {
    const ConstantCase cases[] = {
        {"beta", calibration.beta, "0.9896000027656555"},
        {"alpha", calibration.alpha, "0.4000000059604645"},
        {"delta", calibration.delta, "0.019600000232458115"},
        {"theta", calibration.theta, "0.3569999933242798"},
        {"tau", calibration.tau, "2.0"},
        {"rho", calibration.rho, "0.949999988079071"},
        {"sigma", calibration.sigma, "0.007000000216066837"},
        {"tauchen_width", calibration.tauchen_width, "3.0"},
        {"grid_coverage", calibration.grid_coverage, "0.25"},
        {"tolerance", calibration.tolerance, "9.999999974752427e-07"},
        {"newton_tolerance", calibration.newton_tolerance, "1.0000000116860974e-07"},
    };
    for (const ConstantCase& c : cases) expect_bitwise(c);
    EXPECT_EQ(calibration.nz, 41);
    EXPECT_EQ(calibration.sim_length, 50000);
}

TEST(Calibration, DerivedConstantsAreFormedInDoubleFromTheWidenedValues) {
    const ConstantCase cases[] = {
        {"1-beta", derived::one_minus_beta, "0.010399997234344482"},
        {"1-delta", derived::one_minus_delta, "0.9803999997675419"},
        {"1-alpha", derived::one_minus_alpha, "0.5999999940395355"},
        {"alpha-1", derived::alpha_minus_one, "-0.5999999940395355"},
        {"-(1+alpha)", derived::minus_one_minus_alpha, "-1.4000000059604645"},
        {"1-theta", derived::one_minus_theta, "0.6430000066757202"},
        {"1/theta", derived::inv_theta, "2.8011205005588145"},
        {"theta*(1-tau)-1", derived::mu_c_exponent, "-1.3569999933242798"},
        {"1/(theta*(1-tau)-1)", derived::inv_mu_c_exponent, "-0.7369196793805967"},
        {"theta*(1-alpha)/(1-theta)", derived::labor_c1, "0.3331259590090613"},
        {"-alpha*theta*(1-alpha)/(1-theta)", derived::labor_c2, "-0.13325038558920996"},
        {"1-tau", derived::one_minus_tau, "-1.0"},
        {"-1/tau", derived::minus_inv_tau, "-0.5"},
    };
    for (const ConstantCase& c : cases) expect_bitwise(c);
}

TEST(Calibration, SteadyStateAndStartingValues) {
    const ConstantCase cases[] = {
        {"y_ss without labor", steady_state_nolabor.y_ss, "5.609269434718493"},
        {"k_ss without labor", steady_state_nolabor.k_ss, "74.51877816611028"},
        {"y_ss with labor", steady_state_labor.y_ss, "1.7418862979139322"},
        {"k_ss with labor", steady_state_labor.k_ss, "23.14084572607978"},
        {"l_ss", steady_state_labor.l_ss, "0.3105371061572746"},
        {"vfi_nolabor start", initial_value_vfi_nolabor, "-0.002506807870344646"},
        {"egm_nolabor offset", initial_value_egm_nolabor_offset, "23.17686024045919"},
        {"vfi_labor start", initial_value_vfi_labor, "-1.043211684754065"},
        {"egm_labor offset", initial_value_egm_labor_offset, "100.30884251670852"},
    };
    for (const ConstantCase& c : cases) expect_bitwise(c);
}

TEST(Calibration, SearchConstantsAreSinglePrecisionLiteralsOfTheirOwn) {
    const ConstantCase cases[] = {
        {"0.6 of the search steps", section_weight_high, "0.6000000238418579"},
        {"0.4 of the search steps", section_weight_low, "0.4000000059604645"},
    };
    for (const ConstantCase& c : cases) expect_bitwise(c);
    // 1-theta happens to be the widened 0.643; 1-alpha is not the widened 0.6.
    EXPECT_EQ(derived::one_minus_theta, double(0.643f));
    EXPECT_NE(derived::one_minus_alpha, section_weight_high);
}

}  // namespace
}  // namespace growth
