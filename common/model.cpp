/*
 * Turns a calibration into the Model that a run reads. build_model forms the derived constants
 * first, because the labor start takes powers from them, and the steady state before the capital
 * grid, which is laid out from k_ss. Parameters equal to the baseline's take the tabled steady
 * state, while others go through the closed form. meaningless_model examines a finished model and
 * returns the reason it cannot be solved, and make_policies sizes the result tables from the
 * model's nk and nz.
 */
#include "common/model.hpp"

#include <cmath>

#include "common/real_power.hpp"

namespace growth {

namespace {

// The labor solve's start at the baseline (see LaborStart).
constexpr double baseline_labor_start = 0.3;

}  // namespace

bool baseline_economy(const Calibration& c) {
    // tau is left out because the steady-state formulas do not use it. A NaN parameter compares
    // unequal and so leads to the closed form.
    return c.beta == calibration.beta && c.alpha == calibration.alpha && c.delta == calibration.delta &&
           c.theta == calibration.theta;
}

bool tabled_starting_values(const Calibration& c) {
    return baseline_economy(c) && c.tau == calibration.tau;
}

UtilityForm utility_form_of(double tau) {
    // Exact equality decides, so tau = 1.001 is General, with inv_one_minus_tau near -1000.
    if (tau == 2.0) return UtilityForm::TauTwo;
    if (tau == 1.0) return UtilityForm::Log;
    return UtilityForm::General;
}

Derived derive_constants(const Calibration& c) {
    Derived d{};
    d.one_minus_beta = 1.0 - c.beta;
    d.one_minus_delta = 1.0 - c.delta;
    d.one_minus_alpha = 1.0 - c.alpha;
    d.alpha_minus_one = c.alpha - 1.0;
    d.minus_one_minus_alpha = -(1.0 + c.alpha);
    d.minus_alpha = -c.alpha;
    d.one_minus_theta = 1.0 - c.theta;
    d.inv_theta = 1.0 / c.theta;
    d.one_minus_tau = 1.0 - c.tau;
    // At tau = 1 this is 1/0, an infinity in IEEE arithmetic; utility is Log in that case.
    d.inv_one_minus_tau = 1.0 / (1.0 - c.tau);
    d.mu_c_exponent = c.theta * (1.0 - c.tau) - 1.0;
    d.inv_mu_c_exponent = 1.0 / d.mu_c_exponent;
    d.theta_one_minus_tau = c.theta * (1.0 - c.tau);
    d.leisure_exponent = (1.0 - c.theta) * (1.0 - c.tau);
    d.minus_leisure_exponent = -((1.0 - c.theta) * (1.0 - c.tau));
    d.labor_c1 = c.theta * (1.0 - c.alpha) / (1.0 - c.theta);
    d.labor_c2 = -c.alpha * c.theta * (1.0 - c.alpha) / (1.0 - c.theta);
    d.minus_inv_tau = -1.0 / c.tau;
    d.utility = utility_form_of(c.tau);
    return d;
}

LaborStart labor_start_of(const Calibration& c, const Derived& d) {
    double l = baseline_labor_start;
    if (!baseline_economy(c)) {
        // Asks for the labor steady state whatever variant is being built. With l_ss twice the
        // baseline's the start is 0.6; at four times it would be 1.2 and is cut to
        // labor_stop_high.
        const double l_ss = steady_state_of(c, ModelVariant::WithLabor).l_ss;
        l = baseline_labor_start * (l_ss / steady_state_labor.l_ss);
        // Kept within the bounds the iteration keeps its iterates in, so that
        // it is a valid first iterate (at 0 or below its powers are not
        // finite, at 1 or above leisure is not positive). One that is not a
        // number (a steady state without meaning, which meaningless_model
        // refuses) takes the lower bound.
        if (!(l > labor_stop_low)) l = labor_stop_low;
        if (l > labor_stop_high) l = labor_stop_high;
    }
    // Taken after the clamps, so that the powers belong to the l returned.
    return LaborStart{l, real_power(l, d.one_minus_alpha), real_power(l, d.minus_alpha),
                      real_power(l, d.minus_one_minus_alpha)};
}

SteadyState steady_state_of(const Calibration& c, ModelVariant variant) {
    if (baseline_economy(c)) return variant == ModelVariant::WithLabor ? steady_state_labor : steady_state_nolabor;
    return closed_form_steady_state(c, variant);
}

SteadyState closed_form_steady_state(const Calibration& c, ModelVariant variant) {
    // Capital per unit of labor, where the marginal product alpha * kappa^(alpha-1) equals 1/beta
    // - (1-delta). With alpha = 0.5, beta = 0.8 and delta = 0 it is (0.5/0.25)^2 = 4.
    const double kappa = std::pow(c.alpha / (1.0 / c.beta - (1.0 - c.delta)), 1.0 / (1.0 - c.alpha));
    if (variant == ModelVariant::NoLabor) return SteadyState{std::pow(kappa, c.alpha), kappa, 1.0};
    const double kappa_alpha = std::pow(kappa, c.alpha);
    // Solves (1-theta) * c / (1-l) = theta * (1-alpha) * kappa^alpha for l, with c = l *
    // (kappa^alpha - delta*kappa). For alpha = theta = 0.5 and delta = 0 this gives 1/3.
    const double l_ss = c.theta * (1.0 - c.alpha) * kappa_alpha /
                        ((1.0 - c.theta) * (kappa_alpha - c.delta * kappa) + c.theta * (1.0 - c.alpha) * kappa_alpha);
    const double k_ss = kappa * l_ss;
    return SteadyState{std::pow(k_ss, c.alpha) * std::pow(l_ss, 1.0 - c.alpha), k_ss, l_ss};
}

Model build_model(const Calibration& c, ModelVariant variant) { return build_model(c, variant, ShockChoice{}); }

Model build_model(const Calibration& c, ModelVariant variant, const ShockChoice& shocks) {
    Model model{};
    model.calibration = c;
    model.derived = derive_constants(c);
    model.labor_start = labor_start_of(c, model.derived);
    model.variant = variant;
    model.steady_state = steady_state_of(c, variant);
    model.chain = make_shock_chain(c.nz);
    compute_process_chain(model.chain, shocks, c);
    model.shock_process = shocks.process;
    compute_capital_grid(model.grid, c.grid_coverage, c.nk, model.steady_state.k_ss);
    return model;
}

std::optional<std::string> meaningless_model(const Model& model) {
    const SteadyState& ss = model.steady_state;
    const bool labor = model.variant == ModelVariant::WithLabor;
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused as
    // well.
    if (!(std::isfinite(ss.k_ss) && ss.k_ss > 0.0 && std::isfinite(ss.y_ss) && ss.y_ss > 0.0))
        return std::string("the steady state is not a positive finite number (k_ss = ") + std::to_string(ss.k_ss) +
               "): no grid can be placed around it";
    if (labor && !(ss.l_ss > 0.0 && ss.l_ss < 1.0))
        return "the steady-state labor " + std::to_string(ss.l_ss) + " is not inside (0, 1)";
    // The most any grid point can consume: the largest capital in the best
    // state, with labor at the solver's upper bound, choosing the smallest capital.
    const std::vector<double>& k = model.grid.points;
    const double k_low = k.front();
    const double k_high = k.back();
    const double z_high = model.chain.z.back();
    const double labor_factor = labor ? std::pow(0.95, 1.0 - model.calibration.alpha) : 1.0;
    const double most = std::exp(z_high) * std::pow(k_high, model.calibration.alpha) * labor_factor +
                        (1.0 - model.calibration.delta) * k_high - k_low;
    // An infinite k_high can make `most` infinite and still positive, hence the separate
    // finiteness tests. With alpha = 0.5, delta = 0.1, z_high = 0, no labor and a grid from 1 to
    // 4, `most` is 2 + 3.6 - 1 = 4.6.
    if (!(most > 0.0) || !std::isfinite(k_low) || !std::isfinite(k_high))
        return "no feasible consumption anywhere on the grid: the largest output plus undepreciated capital does not "
               "exceed the smallest grid capital";
    return std::nullopt;
}

Policies make_policies(const Model& model) {
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.nz();
    Policies p;
    p.value = make_table(nk, nz);
    p.g_k = make_table(nk, nz);
    p.g_c = make_table(nk, nz);
    if (model.variant == ModelVariant::WithLabor) p.g_l = make_table(nk, nz);
    return p;
}

}  // namespace growth
