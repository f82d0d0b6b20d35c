#include "common/thread_team.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/parallel_loops.hpp"

namespace growth {

namespace {

#ifdef SOLVER_OPENMP
// The threads of for_each_piece make their own records the first time they
// take a piece, and one whose memory runs short then ends the process (it has
// no caller to hand its failure to): they take their first pieces now, before
// the run's tables fill the memory. Each piece waits a moment for the others,
// so that every thread gets one; the wait is bounded, for a machine too busy
// to run them all soon.
void join_piece_threads(int threads) {
    std::vector<std::atomic<bool>> seen(static_cast<std::size_t>(threads));
    std::atomic<int> joined{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for_each_piece(static_cast<std::size_t>(threads) * 4, [&](std::size_t) {
        const auto slot = static_cast<std::size_t>(piece_thread());
        if (slot < seen.size() && !seen[slot].exchange(true)) joined.fetch_add(1);
        while (joined.load() < threads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
}
#endif

}  // namespace

std::optional<std::string> start_thread_team() {
#ifdef SOLVER_OPENMP
    const int threads = max_team_threads();
    // The trial: as many threads at once as the loops' runtime and the pieces'
    // library will keep (each has threads - 1 besides the calling one) and two
    // more for the libraries' own, with the system's default stack (the larger
    // of the two runtimes' sizes), each with the heap a thread's first
    // allocation makes (kept by the C library for the threads that follow).
    // They wait for the last one to start, then end.
#ifdef SOLVER_PIECES_TBB
    const int kept = 2 * (threads - 1) + 2;
#else
    const int kept = threads - 1 + 2;
#endif
    std::vector<std::thread> trial;
    std::optional<std::string> failure;
    {
        std::mutex hold;
        std::unique_lock<std::mutex> all_started(hold);
        try {
            trial.reserve(static_cast<std::size_t>(kept));
            for (int t = 0; t < kept; ++t)
                trial.emplace_back([&hold] {
                    // Kept from being left out by the compiler.
                    volatile char* const first = static_cast<char*>(std::malloc(64));
                    if (first != nullptr) first[0] = 0;
                    std::free(const_cast<char*>(first));
                    const std::lock_guard wait(hold);
                });
        } catch (const std::system_error& error) {
            failure = "cannot start the " + std::to_string(threads) + " threads of the parallel loops (" +
                      error.code().message() + "); --threads sets fewer";
        }
        all_started.unlock();
        for (std::thread& thread : trial) thread.join();
    }
    if (failure) return failure;
    // The runtime keeps a region's threads for the later regions of the same
    // size. (A region with nothing to do would be left out by the compiler.)
    std::atomic<int> started{0};
    SOLVER_OMP(omp parallel num_threads(threads))
    started.fetch_add(1, std::memory_order_relaxed);
    join_piece_threads(threads);
#endif
    return std::nullopt;
}

}  // namespace growth
