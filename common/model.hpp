// The model a run solves, built once from its calibration: the derived
// constants, the steady state, the starting values, the shock chain and the
// capital grid. Every stage reads the model it is given as `const Model&`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/run_summary.hpp"
#include "common/shock_chain.hpp"
#include "common/shock_process.hpp"
#include "common/table.hpp"

namespace growth {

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
    // Which form the utility takes: tau = 2 keeps the forms specialised for it
    // (powers -1 as reciprocals), tau = 1 is log utility, any other tau the
    // general powers.
    bool tau_is_two;
    bool log_utility;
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

// Every cell's starting value, one constant per program (see the drivers).
struct StartingValues {
    double vfi_nolabor;         // (1-beta) u(c_ss)
    double egm_nolabor_offset;  // -u(c_ss)/(1-beta)
    double vfi_labor;           // (c_ss^theta (1-l_ss)^theta)^(1-tau)/(1-tau)
    double egm_labor_offset;    // -(c_ss^theta (1-l_ss)^theta)^(1-tau)/((1-tau)(1-beta))
};

// The default payoff memory: what the default grid of 1000 points needs several
// times over, a small part of a machine with a few gigabytes.
inline constexpr std::int64_t default_payoff_memory_mb = 256;
inline constexpr std::int64_t max_payoff_memory_mb = 1048576;

struct Model {
    Calibration calibration;
    Derived derived;
    LaborStart labor_start;
    ModelVariant variant;
    SteadyState steady_state;
    StartingValues start;
    ShockChain chain;
    // The process the chain comes from.
    ShockProcess shock_process = ShockProcess::Tauchen;
    CapitalGrid grid;
    // A run setting every solver loop reads: the cap on its iterations (0: none).
    std::int64_t max_iterations = 0;
    // A run setting of the labor programs: the memory, in MB, their stored
    // period payoffs may take; payoffs beyond it are computed again when needed.
    std::int64_t payoff_memory_mb = default_payoff_memory_mb;
    // Where the solver loops record how they converged (the run summary), or null.
    std::vector<LoopFigures>* loop_record = nullptr;
    // Where the methods record the safeguards they needed (record_safeguard), or null.
    std::vector<SafeguardUse>* safeguard_record = nullptr;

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
// The closed-form steady state, evaluated in double.
SteadyState closed_form_steady_state(const Calibration& calibration, ModelVariant variant);
// The tabled constants at the baseline's parameters, else the closed form.
SteadyState steady_state_of(const Calibration& calibration, ModelVariant variant);
// The starting values derived from a steady state (the variant's two only).
StartingValues derived_starting_values(const Calibration& calibration, const Derived& derived, ModelVariant variant,
                                       const SteadyState& steady_state);
// The tabled constants at the baseline's parameters, else the derived ones.
StartingValues starting_values_of(const Calibration& calibration, const Derived& derived, ModelVariant variant,
                                  const SteadyState& steady_state);
// The labor solve's start for a calibration: exactly 0.3 at the baseline's
// parameters; otherwise 0.3 l_ss / l_ss(baseline), with l_ss the labor model's
// steady state (steady_state_of), kept within [labor_stop_low, labor_stop_high].
LaborStart labor_start_of(const Calibration& calibration, const Derived& derived);
// Computes everything; writes and prints nothing. The chain is Tauchen's.
Model build_model(const Calibration& calibration, ModelVariant variant);
// The same with the chain of `shocks` (its nz is the calibration's).
Model build_model(const Calibration& calibration, ModelVariant variant, const ShockSpec& shocks);
Policies make_policies(const Model& model);

// Adds count uses of the safeguard `what` to the model's record (nothing for
// a count of 0 or without a record).
void record_safeguard(const Model& model, const char* what, std::int64_t count);

// Why a model cannot be solved on its grid (a steady state that is not a
// positive finite number, no feasible consumption anywhere), or nothing.
std::optional<std::string> meaningless_model(const Model& model);

}  // namespace growth
