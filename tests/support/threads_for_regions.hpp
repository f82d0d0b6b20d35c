// Thread counts for the tests that hold a parallel form against its one-thread
// run: in the OpenMP build, parallel regions use the guard's count while it
// lives; in the single-threaded build the guard does nothing.
#pragma once

#include <vector>

#include "common/parallel_loops.hpp"

namespace growth::testing {

// One count that splits work unevenly and one that splits it evenly (none in
// the single-threaded build).
#ifdef SOLVER_OPENMP
inline const std::vector<int> several_threads = {3, 4};
#else
inline const std::vector<int> several_threads = {};
#endif

// One thread, then several_threads.
inline std::vector<int> one_and_several_threads() {
    std::vector<int> counts = {1};
    counts.insert(counts.end(), several_threads.begin(), several_threads.end());
    return counts;
}

class ThreadsForRegions {
public:
    explicit ThreadsForRegions([[maybe_unused]] int threads) {
#ifdef SOLVER_OPENMP
        omp_set_num_threads(threads);
#endif
    }
    ~ThreadsForRegions() {
#ifdef SOLVER_OPENMP
        omp_set_num_threads(before_);
#endif
    }
    ThreadsForRegions(const ThreadsForRegions&) = delete;
    ThreadsForRegions& operator=(const ThreadsForRegions&) = delete;

private:
#ifdef SOLVER_OPENMP
    int before_ = omp_get_max_threads();
#endif
};

}  // namespace growth::testing
