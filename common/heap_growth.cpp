#include "common/heap_growth.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace growth {

namespace {

// Larger than any one step of the stores, smaller than a thread heap (64 MB).
constexpr int heap_growth_step = 16 << 20;

}  // namespace

void grow_heaps_in_large_steps() {
#if defined(M_TOP_PAD)
    // A refusal leaves the library's default, which only costs time.
    mallopt(M_TOP_PAD, heap_growth_step);
#endif
}

}  // namespace growth
