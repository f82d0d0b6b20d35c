#include "common/parallel_loops.hpp"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace growth {

namespace {

// How long a waiting thread spins before it sleeps: about the spread of the
// threads' arrivals when every thread has a processor to itself.
constexpr std::chrono::microseconds barrier_spin_time{100};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

void wait_for_pieces(const std::atomic<std::size_t>& finished, std::size_t pieces, std::size_t iteration) {
    const std::size_t target = pieces * (iteration + 1);
    std::size_t seen = finished.load(std::memory_order_acquire);
    if (seen >= target) return;
    const auto give_up = std::chrono::steady_clock::now() + barrier_spin_time;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
            if (finished.load(std::memory_order_acquire) >= target) return;
            relax();
        }
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    while ((seen = finished.load(std::memory_order_acquire)) < target) finished.wait(seen, std::memory_order_acquire);
}

void team_barrier(Team& team) {
    if (team.size <= 1) return;
    // The generation cannot move on before this thread has arrived.
    const std::uint32_t generation = team.generation.load(std::memory_order_acquire);
    if (team.arrived.fetch_add(1, std::memory_order_acq_rel) == team.size - 1) {
        team.arrived.store(0, std::memory_order_relaxed);
        team.generation.store(generation + 1, std::memory_order_release);
        team.generation.notify_all();
        return;
    }
    const auto give_up = std::chrono::steady_clock::now() + barrier_spin_time;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
            if (team.generation.load(std::memory_order_acquire) != generation) return;
            relax();
        }
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    while (team.generation.load(std::memory_order_acquire) == generation)
        team.generation.wait(generation, std::memory_order_acquire);
}

}  // namespace growth
