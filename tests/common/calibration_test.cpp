// Every constant of the build against the decimal expansion of the double it
// must be: a constant taken from the decimal literal instead of its widened
// single-precision value, or a derived constant formed in another order, shows
// up here in the last bit.
#include "common/calibration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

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

// The steady state and the starting values from their closed forms, evaluated
// in double on the widened parameters: a sign, an exponent or a parameter
// slipped in the fixed constants shows up far beyond the rounding (the closed
// forms give the constants to within 2 units in the last place).
std::int64_t ulps_apart(double a, double b) {
    const auto ordered = [](double v) {
        const auto i = static_cast<std::int64_t>(bits(v));
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

TEST(Calibration, SteadyStateAndStartingValuesFollowTheirClosedForms) {
    const double alpha = calibration.alpha, beta = calibration.beta, delta = calibration.delta;
    const double theta = calibration.theta, tau = calibration.tau;
    const double kappa = std::pow(alpha / (1.0 / beta - (1.0 - delta)), 1.0 / (1.0 - alpha));
    const double kappa_alpha = std::pow(kappa, alpha);
    const double l_ss = theta * (1.0 - alpha) * kappa_alpha /
                        ((1.0 - theta) * (kappa_alpha - delta * kappa) + theta * (1.0 - alpha) * kappa_alpha);
    const double k_ss = kappa * l_ss;
    const double y_ss = std::pow(k_ss, alpha) * std::pow(l_ss, 1.0 - alpha);

    // The starting values from the fixed steady state, as the drivers use it.
    const double c_nolabor = steady_state_nolabor.y_ss - delta * steady_state_nolabor.k_ss;
    const double u_nolabor = std::pow(c_nolabor, 1.0 - tau) / (1.0 - tau);
    const double c_labor = steady_state_labor.y_ss - delta * steady_state_labor.k_ss;
    const double leisure = 1.0 - steady_state_labor.l_ss;
    const double u_labor = std::pow(std::pow(c_labor, theta) * std::pow(leisure, theta), 1.0 - tau) / (1.0 - tau);
    const struct {
        const char* name;
        double constant, closed_form;
    } cases[] = {
        {"k_ss without labor", steady_state_nolabor.k_ss, kappa},
        {"y_ss without labor", steady_state_nolabor.y_ss, std::pow(kappa, alpha)},
        {"l_ss", steady_state_labor.l_ss, l_ss},
        {"k_ss with labor", steady_state_labor.k_ss, k_ss},
        {"y_ss with labor", steady_state_labor.y_ss, y_ss},
        {"vfi_nolabor start", initial_value_vfi_nolabor, (1.0 - beta) * u_nolabor},
        {"egm_nolabor offset", initial_value_egm_nolabor_offset, -u_nolabor / (1.0 - beta)},
        {"vfi_labor start", initial_value_vfi_labor, u_labor},
        {"egm_labor offset", initial_value_egm_labor_offset, -u_labor / (1.0 - beta)},
    };
    for (const auto& c : cases)
        EXPECT_LE(ulps_apart(c.constant, c.closed_form), 4)
            << c.name << ": " << c.constant << " against the closed form " << c.closed_form;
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
