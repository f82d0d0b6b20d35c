// The model built from the baseline calibration against the build's tabled
// constants, bit for bit: a derived constant formed in another order, or a
// steady state computed where the table must be used, shows up in the last bit.
#include "common/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace growth {
namespace {

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Model, BaselineDerivedConstantsHaveTheTabledBits) {
    const Derived d = derive_constants(calibration);
    const struct {
        const char* name;
        double built;
        double tabled;
    } cases[] = {
        {"1-beta", d.one_minus_beta, derived::one_minus_beta},
        {"1-delta", d.one_minus_delta, derived::one_minus_delta},
        {"1-alpha", d.one_minus_alpha, derived::one_minus_alpha},
        {"alpha-1", d.alpha_minus_one, derived::alpha_minus_one},
        {"-(1+alpha)", d.minus_one_minus_alpha, derived::minus_one_minus_alpha},
        {"-alpha", d.minus_alpha, derived::minus_alpha},
        {"1-theta", d.one_minus_theta, derived::one_minus_theta},
        {"1/theta", d.inv_theta, derived::inv_theta},
        {"1-tau", d.one_minus_tau, derived::one_minus_tau},
        {"1/(1-tau)", d.inv_one_minus_tau, derived::inv_one_minus_tau},
        {"theta(1-tau)-1", d.mu_c_exponent, derived::mu_c_exponent},
        {"1/(theta(1-tau)-1)", d.inv_mu_c_exponent, derived::inv_mu_c_exponent},
        {"theta(1-tau)", d.theta_one_minus_tau, derived::theta_one_minus_tau},
        {"(1-theta)(1-tau)", d.leisure_exponent, derived::leisure_exponent},
        {"-(1-theta)(1-tau)", d.minus_leisure_exponent, derived::minus_leisure_exponent},
        {"labor C1", d.labor_c1, derived::labor_c1},
        {"labor C2", d.labor_c2, derived::labor_c2},
        {"-1/tau", d.minus_inv_tau, derived::minus_inv_tau},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(c.built), bits(c.tabled)) << c.name;
}

TEST(Model, BaselineModelsCarryTheTabledSteadyStatesChainAndGrid) {
    for (const ModelVariant variant : {ModelVariant::NoLabor, ModelVariant::WithLabor}) {
        const Model m = build_model(calibration, variant);
        const SteadyState& tabled = variant == ModelVariant::WithLabor ? steady_state_labor : steady_state_nolabor;
        EXPECT_EQ(bits(m.steady_state.y_ss), bits(tabled.y_ss));
        EXPECT_EQ(bits(m.steady_state.k_ss), bits(tabled.k_ss));
        EXPECT_EQ(bits(m.steady_state.l_ss), bits(tabled.l_ss));
        EXPECT_EQ(m.derived.utility, UtilityForm::TauTwo);

        ShockChain chain = make_shock_chain(calibration.nz);
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
        EXPECT_TRUE(same_bits(m.chain.z, chain.z));
        EXPECT_TRUE(same_bits(m.chain.transition.data, chain.transition.data));
        EXPECT_TRUE(same_bits(m.chain.transition_cdf.data, chain.transition_cdf.data));
        CapitalGrid grid;
        compute_capital_grid(grid, calibration.grid_coverage, 1000, tabled.k_ss);
        EXPECT_TRUE(same_bits(m.grid.points, grid.points));
        EXPECT_EQ(bits(m.grid.step), bits(grid.step));
    }
}

// The tabled steady states are the closed form of the widened calibration, to
// the last one or two units (the starting values derived from them:
// tests/nolabor/ and tests/labor/starting_values_*_test.cpp).
TEST(Model, ClosedFormsAgreeWithTheTablesToTheLastUnits) {
    for (const ModelVariant variant : {ModelVariant::NoLabor, ModelVariant::WithLabor}) {
        const SteadyState& tabled = variant == ModelVariant::WithLabor ? steady_state_labor : steady_state_nolabor;
        const SteadyState ss = closed_form_steady_state(calibration, variant);
        EXPECT_NEAR(ss.y_ss, tabled.y_ss, 4e-16 * tabled.y_ss * 8);
        EXPECT_NEAR(ss.k_ss, tabled.k_ss, 4e-16 * tabled.k_ss * 8);
        EXPECT_NEAR(ss.l_ss, tabled.l_ss, 4e-16 * 8);
    }
}

// The utility's form is chosen by tau alone: exactly 2, exactly 1, any other.
TEST(Model, TheUtilityFormFollowsTau) {
    const struct {
        double tau;
        UtilityForm form;
    } cases[] = {{2.0, UtilityForm::TauTwo},           {1.0, UtilityForm::Log},
                 {1.5, UtilityForm::General},          {std::nextafter(2.0, 3.0), UtilityForm::General},
                 {std::nextafter(1.0, 0.0), UtilityForm::General}, {0.5, UtilityForm::General}};
    for (const auto& c : cases) {
        Calibration k = calibration;
        k.tau = c.tau;
        EXPECT_EQ(derive_constants(k).utility, c.form) << c.tau;
    }
}

TEST(Model, AnotherCalibrationTakesTheClosedForms) {
    Calibration c = calibration;
    c.beta = 0.95;
    c.nk = 300;
    c.nz = 15;
    const Model m = build_model(c, ModelVariant::NoLabor);
    // k = (alpha/(1/beta - 1 + delta))^(1/(1-alpha)) and 1 - beta formed from 0.95.
    EXPECT_EQ(m.steady_state.k_ss, std::pow(c.alpha / (1.0 / 0.95 - (1.0 - c.delta)), 1.0 / (1.0 - c.alpha)));
    EXPECT_EQ(m.derived.one_minus_beta, 1.0 - 0.95);
    EXPECT_EQ(m.grid.points.size(), 300u);
    EXPECT_EQ(m.chain.z.size(), 15u);
    EXPECT_EQ(make_policies(m).g_l.data.size(), 0u);
    EXPECT_EQ(make_policies(build_model(c, ModelVariant::WithLabor)).g_l.data.size(), 300u * 15u);
}

// The labor solve starts at 0.3, with the powers it always had, wherever the
// parameters of the steady state are the baseline's (tau and the shock chain
// do not move it): the default run's bits depend on it.
TEST(Model, BaselineEconomyStartsTheLaborSolveAtPointThree) {
    Calibration tau = calibration;
    tau.tau = 1.5;
    Calibration shocks = calibration;
    shocks.rho = 0.9;
    shocks.sigma = 0.02;
    shocks.grid_coverage = 0.5;
    const struct {
        const char* name;
        Calibration calibration;
        ModelVariant variant;
    } economies[] = {
        {"baseline, labor", calibration, ModelVariant::WithLabor},
        {"baseline, no labor", calibration, ModelVariant::NoLabor},
        {"tau 1.5", tau, ModelVariant::WithLabor},
        {"rho, sigma, grid coverage", shocks, ModelVariant::WithLabor},
    };
    for (const auto& e : economies) {
        Calibration small = e.calibration;
        small.nk = 20;
        const LaborStart s = build_model(small, e.variant).labor_start;
        const struct {
            const char* name;
            double built;
            double tabled;
        } cases[] = {
            {"0.3", s.labor, 0.3},
            {"0.3^(1-alpha)", s.output, std::pow(0.3, derived::one_minus_alpha)},
            {"0.3^(-alpha)", s.marginal, std::pow(0.3, derived::minus_alpha)},
            {"0.3^(-1-alpha)", s.slope, std::pow(0.3, derived::minus_one_minus_alpha)},
        };
        for (const auto& c : cases) EXPECT_EQ(bits(c.built), bits(c.tabled)) << e.name << ": " << c.name;
    }
}

// Elsewhere the start is 0.3 scaled by the steady-state labor over the
// baseline's, kept within the solver's stop bounds, and its powers are those
// of the start actually taken.
TEST(Model, LaborStartFollowsTheSteadyStateLaborWithinTheStopBounds) {
    const auto with_theta = [](double theta) {
        Calibration c = calibration;
        c.theta = theta;
        c.nk = 20;
        return c;
    };
    const auto scaled = [&](double theta) {
        return 0.3 * (closed_form_steady_state(with_theta(theta), ModelVariant::WithLabor).l_ss / steady_state_labor.l_ss);
    };
    const struct {
        const char* name;
        double theta;
        double start;
    } cases[] = {
        {"theta 0.5", 0.5, scaled(0.5)},
        {"theta 0.2", 0.2, scaled(0.2)},
        {"theta 0.999: above the upper bound", 0.999, labor_stop_high},
        {"theta 0.01: below the lower bound", 0.01, labor_stop_low},
    };
    for (const auto& c : cases) {
        const Model m = build_model(with_theta(c.theta), ModelVariant::WithLabor);
        const LaborStart& s = m.labor_start;
        EXPECT_EQ(s.labor, c.start) << c.name;
        EXPECT_EQ(s.output, std::pow(s.labor, m.derived.one_minus_alpha)) << c.name;
        EXPECT_EQ(s.marginal, std::pow(s.labor, m.derived.minus_alpha)) << c.name;
        EXPECT_EQ(s.slope, std::pow(s.labor, m.derived.minus_one_minus_alpha)) << c.name;
        // The programs without labor carry the same start, and never read it.
        EXPECT_EQ(build_model(with_theta(c.theta), ModelVariant::NoLabor).labor_start.labor, s.labor) << c.name;
    }
    // Between 0.3 and the steady state: toward where the labor lies.
    const double l_ss = closed_form_steady_state(with_theta(0.5), ModelVariant::WithLabor).l_ss;
    EXPECT_GT(scaled(0.5), 0.3);
    EXPECT_LT(scaled(0.5), l_ss);
    EXPECT_GT(scaled(0.999), labor_stop_high);
    EXPECT_LT(scaled(0.01), labor_stop_low);
}

}  // namespace
}  // namespace growth
