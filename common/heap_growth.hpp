#pragma once

namespace growth {

// Lets the C library's heaps grow in steps of several megabytes instead of a
// few pages. The labor programs' stores of candidate payoffs grow a little at
// a time on every thread, and each small growth of a thread's heap changes the
// process's memory map under a lock that the other threads' page faults wait
// for: on 15 threads egm_labor spent a tenth of its time in the kernel on it.
// Only address space is set aside; pages are still used when first touched.
void grow_heaps_in_large_steps();

}  // namespace growth
