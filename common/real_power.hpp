// x^y with a real exponent: the double std::pow returns, for the solvers' inner loops.
//
// glibc's pow is a small wrapper: it calls the library's implementation, then looks at the
// result only to set errno on a domain or range error, and returns the implementation's result
// untouched. Nothing here reads errno, and the wrapper costs about a fifth of a call, so where
// the build found the implementation's own entry (exported as __pow_finite) it calls that one
// through pow_implementation (common/pow_entry.cpp). The result is the same double in every
// case; the configure step builds that arrangement with the build's own flags and checks that it
// links and agrees with std::pow before it enables it (cmake/pow_entry.cmake).
#pragma once

#include <cmath>

namespace growth {

#if defined(SOLVER_DIRECT_POW)
// The implementation's entry, filled in by the loader.
extern double (*const pow_implementation)(double base, double exponent);
#endif

inline double real_power(double base, double exponent) {
#if defined(SOLVER_DIRECT_POW)
    return pow_implementation(base, exponent);
#else
    return std::pow(base, exponent);
#endif
}

}  // namespace growth
