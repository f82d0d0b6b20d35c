// Whether real_power through the direct entry gives std::pow's double: exit status 0 if it
// does on every case, 1 if one differs.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/real_power.hpp"

#if !defined(SOLVER_DIRECT_POW)
#error "the check is of the direct entry"
#endif

// Through a volatile, so that the compiler cannot work a power out at build time.
double at_run_time(double x) {
    volatile double v = x;
    return v;
}

int main() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][2] = {{2.5, 0.36},   {0.7, -2.0}, {1e-300, -3.0},  {-8.0, 1.0 / 3.0},
                               {10.0, 400.0}, {0.0, -2.0}, {nan, 0.36},     {inf, -0.5},
                               {0.5, inf},    {1.0, nan},  {1.6, -1.0 / 3}, {0.3, 0.64}};
    int status = 0;
    for (const auto& c : cases) {
        const double base = at_run_time(c[0]), exponent = at_run_time(c[1]);
        const double expected = std::pow(base, exponent), got = growth::real_power(base, exponent);
        if (std::memcmp(&expected, &got, sizeof got) != 0) {
            std::printf("%g ^ %g: %.17g, std::pow %.17g\n", c[0], c[1], got, expected);
            status = 1;
        }
    }
    return status;
}
