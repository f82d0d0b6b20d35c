// The model a run solves, built once from its calibration: the derived
// constants (among them the form of the utility), the steady state, the shock
// chain and the capital grid. Every stage reads the model it is given as
// `const Model&`, and the run's settings beside it (common/solver_settings.hpp);
// each program's starting values come from the model (nolabor/ and labor/
// starting_values_*.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/shock_chain.hpp"
#include "common/shock_process.hpp"
#include "common/table.hpp"

namespace growth {

// Which form the utility of a calibration takes, chosen once when the model is
// built: tau = 2 keeps the forms specialised for it (the powers -1 and -2 as
// reciprocals), tau = 1 is log utility, any other tau the general real powers.
// Each model's forms are written in one place, with what makes the specialised
// ones give the bits they do: nolabor/utility_nolabor.hpp, labor/utility_labor.hpp.
enum class UtilityForm { TauTwo, Log, General };

UtilityForm utility_form_of(double tau);

// The derived constants, each formed in double from the calibration in the
// order the baseline's constants are (common/calibration.hpp, namespace derived).
struct Derived {
    double one_minus_beta;
    double one_minus_delta;
    double one_minus_alpha;
    double alpha_minus_one;
    double minus_one_minus_alpha;
    double minus_alpha;
    double one_minus_theta;
    double inv_theta;
    double one_minus_tau;
    double inv_one_minus_tau;
    double mu_c_exponent;
    double inv_mu_c_exponent;
    double theta_one_minus_tau;
    double leisure_exponent;
    double minus_leisure_exponent;
    double labor_c1;
    double labor_c2;
    double minus_inv_tau;
    UtilityForm utility;
};

// The bounds the labor solver's iteration stops on: single-precision numbers
// widened, as the calibration's are (labor/labor_choice.cpp).
inline constexpr double labor_stop_low = double(0.01f);
inline constexpr double labor_stop_high = double(0.95f);

// Where every Newton solve of the labor condition starts, and the powers of it
// its first step needs (the same in every call). The start tracks where the
// calibration's labor lies: 0.3 scaled by the steady-state labor over the
// baseline's, so that a calibration with more or less labor does not pay extra
// Newton steps to get there. At the baseline the scale is 1 and the start 0.3.
struct LaborStart {
    double labor;     // l0
    double output;    // l0^(1-alpha)
    double marginal;  // l0^(-alpha)
    double slope;     // l0^(-1-alpha)
};

struct Model {
    Calibration calibration;
    Derived derived;
    LaborStart labor_start;
    ModelVariant variant;
    SteadyState steady_state;
    ShockChain chain;
    // The process the chain comes from.
    ShockProcess shock_process = ShockProcess::Tauchen;
    CapitalGrid grid;

    std::int32_t nk() const { return calibration.nk; }
    std::int32_t nz() const { return calibration.nz; }
};

// The value and policy tables of one run, each nk x nz; g_l is empty in the
// model without labor.
struct Policies {
    Table value;
    Table g_k;
    Table g_c;
    Table g_l;
};

Derived derive_constants(const Calibration& calibration);
// Whether the parameters the steady state depends on (beta, alpha, delta,
// theta) are the baseline's, bit for bit: then the tabled constants hold.
bool baseline_economy(const Calibration& calibration);
// Whether the programs start from the tabled starting values: the baseline's
// economy and tau (nolabor/ and labor/starting_values_*.hpp).
bool tabled_starting_values(const Calibration& calibration);
// The closed-form steady state, evaluated in double.
SteadyState closed_form_steady_state(const Calibration& calibration, ModelVariant variant);
// The tabled constants at the baseline's parameters, else the closed form.
SteadyState steady_state_of(const Calibration& calibration, ModelVariant variant);
// The labor solve's start for a calibration: exactly 0.3 at the baseline's
// parameters; otherwise 0.3 l_ss / l_ss(baseline), with l_ss the labor model's
// steady state (steady_state_of), kept within [labor_stop_low, labor_stop_high].
LaborStart labor_start_of(const Calibration& calibration, const Derived& derived);
// Computes everything; writes and prints nothing. The chain is Tauchen's.
Model build_model(const Calibration& calibration, ModelVariant variant);
// The same with the chain of `shocks` (its nz is the calibration's).
Model build_model(const Calibration& calibration, ModelVariant variant, const ShockChoice& shocks);
Policies make_policies(const Model& model);

// Why a model cannot be solved on its grid (a steady state that is not a
// positive finite number, no feasible consumption anywhere), or nothing.
std::optional<std::string> meaningless_model(const Model& model);

}  // namespace growth
