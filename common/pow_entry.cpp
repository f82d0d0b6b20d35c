// The C library's pow implementation entry, for real_power (common/real_power.hpp).
//
// The library exports the entry only as a versioned compatibility symbol, which a .symver
// directive binds in the assembly of this one file. Link-time optimization would put the
// directive and the references to the symbol into different pieces and lose the binding, so the
// build always compiles this file to machine code (-fno-lto, cmake/pow_entry.cmake) and hands the
// entry to the rest of the program as a constant pointer: the loader fills it in, and a call
// through it goes straight to the implementation, as a call through the linkage table would.
#include "common/real_power.hpp"

#if defined(SOLVER_DIRECT_POW)

extern "C" double solver_pow_implementation(double base, double exponent);
__asm__(".symver solver_pow_implementation,__pow_finite@GLIBC_2.15");

namespace growth {

double (*const pow_implementation)(double, double) = solver_pow_implementation;

}  // namespace growth

#endif
