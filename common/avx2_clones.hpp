// Marks a function to be built twice, for AVX2 processors and for any, the
// loader picking one once at start-up.
//
// Not in the ThreadSanitizer build: there the loader runs a clone's resolver
// before the sanitizer's runtime is ready, the resolver is instrumented, and
// the program crashes before main. That build checks how the threads order
// their work, not vector code, and it has AVX everywhere anyway.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SOLVER_NO_CLONES 1
#endif
#endif

#if defined(SOLVER_NO_CLONES)
#define SOLVER_AVX2_CLONES
#else
#define SOLVER_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
