#include "common/real_power.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/calibration.hpp"

namespace growth {
namespace {

// Through a volatile so that the compiler cannot fold std::pow of constants at
// build time (its own correctly rounded power need not be the library's).
double runtime(double x) {
    volatile double v = x;
    return v;
}

void expect_same_double(double base, double exponent) {
    const double expected = std::pow(runtime(base), runtime(exponent));
    const double got = real_power(runtime(base), runtime(exponent));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << base << " ^ " << exponent << ": " << got << " against " << expected;
}

// The special cases where the library's wrapper would set errno: the value is
// still the implementation's, so it must be std::pow's to the bit.
TEST(RealPower, SpecialCasesGiveStdPowsDouble) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    const double cases[][2] = {
        {0.0, -2.0},  {-0.0, -3.0},  {0.0, 0.36}, {-0.0, 3.0},   {-8.0, 1.0 / 3.0}, {-8.0, 3.0},    {-2.0, -2.0},
        {1.0, nan},   {nan, 0.0},    {nan, 0.36}, {inf, -0.5},   {-inf, 3.0},       {0.5, inf},     {2.0, -inf},
        {1e300, 2.0}, {1e-300, 2.0}, {tiny, 0.5}, {tiny, -0.36}, {10.0, 308.0},     {10.0, -324.0}, {1.0, 1e300},
    };
    for (const auto& c : cases) expect_same_double(c[0], c[1]);
}

// The solvers' powers: capital, labor, leisure, consumption and marginal values
// over wide ranges, raised to the calibration's exponents.
TEST(RealPower, SolverExponentsOverWideRangesGiveStdPowsDouble) {
    const double exponents[] = {
        calibration.alpha,          derived::alpha_minus_one,       derived::one_minus_alpha,
        derived::minus_alpha,       derived::minus_one_minus_alpha, calibration.theta,
        derived::one_minus_theta,   derived::leisure_exponent,      derived::minus_leisure_exponent,
        derived::inv_mu_c_exponent, derived::theta_one_minus_tau,   derived::mu_c_exponent,
        derived::minus_inv_tau};
    std::mt19937_64 draws(20261222);
    std::uniform_real_distribution<double> log_scale(-20.0, 20.0);
    for (const double exponent : exponents) {
        for (int n = 0; n < 20000; ++n) {
            const double base = std::exp(log_scale(draws));
            expect_same_double(base, exponent);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Where the C library exports the implementation's entry (glibc on x86-64 since 2.15), the
// configure check must find it under every build's flags, link-time optimization and the
// sanitizers included; a check that fails there leaves the build on std::pow unnoticed.
#if defined(SOLVER_DIRECT_POW_REQUESTED) && defined(__GLIBC__) && defined(__x86_64__)
TEST(RealPower, CallsTheImplementationEntryWhereTheLibraryExportsIt) {
#if defined(SOLVER_DIRECT_POW)
    EXPECT_NE(pow_implementation, nullptr);
#else
    ADD_FAILURE() << "the configure check turned the pow implementation entry down (see "
                     "CMakeFiles/pow_entry_check/build_output.log in the build folder)";
#endif
}
#endif

}  // namespace
}  // namespace growth
