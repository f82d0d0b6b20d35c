// Four doubles side by side (GCC's vector extension), for loops built twice
// with SOLVER_AVX2_CLONES: one AVX2 register in the AVX2 clone, four scalar
// operations in the other, with the same bits in both.
//
// The helpers are always inlined, so that a vector never crosses a call
// boundary: called out of line (an unoptimized build), a clone would pass
// vectors in registers to a helper built for the default target that expects
// them in memory. Include it only in the source files that use it (its pragma
// silences the warning about that calling convention).
#pragma once

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace growth {

typedef double Double4 __attribute__((vector_size(32)));

__attribute__((always_inline)) inline Double4 load4(const double* p) {
    Double4 v;
    std::memcpy(&v, p, sizeof(Double4));
    return v;
}

__attribute__((always_inline)) inline void store4(double* p, Double4 v) {
    std::memcpy(p, &v, sizeof(Double4));
}

// The four lanes added in a fixed order.
__attribute__((always_inline)) inline double lanes_sum(Double4 v) {
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// What a comparison of two Double4 gives: all bits set in a lane where it
// holds, none where it does not; and the lanes of 64-bit integers.
typedef std::int64_t Mask4 __attribute__((vector_size(32)));

__attribute__((always_inline)) inline Mask4 load_mask4(const std::int64_t* p) {
    Mask4 m;
    std::memcpy(&m, p, sizeof(Mask4));
    return m;
}

__attribute__((always_inline)) inline void store_mask4(std::int64_t* p, Mask4 m) {
    std::memcpy(p, &m, sizeof(Mask4));
}

// |v| lane by lane, as (v < 0) ? -v : v: -0 and not-a-number lanes as they are.
__attribute__((always_inline)) inline Double4 abs4(Double4 v) {
    return (v < Double4{}) ? -v : v;
}

}  // namespace growth
