// x^y with a real exponent: the double std::pow returns, for the solvers' inner loops.
//
// glibc's pow is a small wrapper: it calls the library's implementation, then looks at the
// result only to set errno on a domain or range error, and returns the implementation's result
// untouched. Nothing here reads errno, and the wrapper costs about a fifth of a call, so where
// the build found the implementation's own entry (exported as __pow_finite) it calls that one.
// The result is the same double in every case; the configure step checks the entry links and
// agrees with std::pow before it enables it.
#pragma once

#include <cmath>

#if defined(SOLVER_DIRECT_POW)
extern "C" double solver_pow_implementation(double base, double exponent);
__asm__(".symver solver_pow_implementation,__pow_finite@GLIBC_2.15");
#endif

namespace growth {

inline double real_power(double base, double exponent) {
#if defined(SOLVER_DIRECT_POW)
    return solver_pow_implementation(base, exponent);
#else
    return std::pow(base, exponent);
#endif
}

}  // namespace growth
