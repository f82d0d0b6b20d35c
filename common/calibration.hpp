// The baseline calibration: the default of every run, and the tests' oracle of
// the model built from it (common/model.hpp). The solvers never read these
// constants; they read the Model they are given.
//
// Every real constant of the baseline is a single-precision decimal literal widened
// to double (0.9896f becomes 0.9896000027656555); every derived constant is
// computed in double from the widened values, never from the decimals.
#pragma once

#include <cstdint>

namespace growth {

enum class ModelVariant { WithLabor, NoLabor };

struct Calibration {
    double beta;
    double alpha;
    double delta;
    double theta;
    double tau;
    double rho;
    double sigma;
    double tauchen_width;
    std::int32_t nz;
    std::int32_t nk;
    double grid_coverage;
    double tolerance;
    double newton_tolerance;
    std::int32_t sim_length;
};

inline constexpr Calibration calibration{
    .beta = double(0.9896f),
    .alpha = double(0.4f),
    .delta = double(0.0196f),
    .theta = double(0.357f),
    .tau = double(2.0f),
    .rho = double(0.95f),
    .sigma = double(0.007f),
    .tauchen_width = double(3.0f),
    .nz = 41,
    .nk = 1000,
    .grid_coverage = double(0.25f),
    .tolerance = double(1e-6f),
    .newton_tolerance = double(1e-7f),
    .sim_length = 50000,
};

// Derived constants, each the formula evaluated in double on the widened values.
namespace derived {
inline constexpr double one_minus_beta = 1.0 - calibration.beta;
inline constexpr double one_minus_delta = 1.0 - calibration.delta;
inline constexpr double one_minus_alpha = 1.0 - calibration.alpha;
inline constexpr double alpha_minus_one = calibration.alpha - 1.0;
inline constexpr double minus_one_minus_alpha = -(1.0 + calibration.alpha);
inline constexpr double minus_alpha = -calibration.alpha;
inline constexpr double one_minus_theta = 1.0 - calibration.theta;
inline constexpr double inv_theta = 1.0 / calibration.theta;
inline constexpr double one_minus_tau = 1.0 - calibration.tau;
inline constexpr double inv_one_minus_tau = 1.0 / (1.0 - calibration.tau);
// theta*(1-tau) - 1: exponent of consumption in the marginal utility with labor.
inline constexpr double mu_c_exponent = calibration.theta * (1.0 - calibration.tau) - 1.0;
inline constexpr double inv_mu_c_exponent = 1.0 / mu_c_exponent;
// theta*(1-tau): exponent of consumption in u(c, l).
inline constexpr double theta_one_minus_tau = calibration.theta * (1.0 - calibration.tau);
// (1-theta)*(1-tau): exponent of leisure in u(c, l) and its marginal utility.
inline constexpr double leisure_exponent = (1.0 - calibration.theta) * (1.0 - calibration.tau);
// -(1-theta)*(1-tau)
inline constexpr double minus_leisure_exponent = -((1.0 - calibration.theta) * (1.0 - calibration.tau));
// theta*(1-alpha)/(1-theta) and -alpha*theta*(1-alpha)/(1-theta): labor condition.
inline constexpr double labor_c1 = calibration.theta * (1.0 - calibration.alpha) / (1.0 - calibration.theta);
inline constexpr double labor_c2 = -calibration.alpha * calibration.theta * (1.0 - calibration.alpha) / (1.0 - calibration.theta);
inline constexpr double minus_inv_tau = -1.0 / calibration.tau;
}  // namespace derived

struct SteadyState {
    double y_ss;
    double k_ss;
    double l_ss;  // 1 in the model without labor (not printed there)
};

// Closed-form steady state of the widened calibration, fixed as double constants.
inline constexpr SteadyState steady_state_nolabor{5.609269434718493, 74.51877816611028, 1.0};
inline constexpr SteadyState steady_state_labor{1.7418862979139322, 23.14084572607978, 0.3105371061572746};

// Starting-value constants of the four drivers.
inline constexpr double initial_value_vfi_nolabor = -0.002506807870344646;
inline constexpr double initial_value_egm_nolabor_offset = 23.17686024045919;
inline constexpr double initial_value_vfi_labor = -1.043211684754065;
inline constexpr double initial_value_egm_labor_offset = 100.30884251670852;

// Best value with which every grid search starts.
inline constexpr double search_floor = -100000000.0;

// Constants of the search steps: single-precision literals of their own.
inline constexpr double section_weight_high = double(0.6f);  // 0.6000000238418579, not 1-alpha
inline constexpr double section_weight_low = double(0.4f);   // 0.4000000059604645
inline constexpr double bracket_tolerance = double(1e-6f);
inline constexpr double consumption_floor = double(1e-8f);

}  // namespace growth
