#include "common/parallel_loops.hpp"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace growth {

namespace {

// How long a waiting thread spins before it sleeps: about the spread of the
// threads' arrivals when every thread has a processor to itself.
constexpr std::chrono::microseconds spin_time{100};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Returns once done(word) holds, for a word that other threads change and
// notify: spins briefly, then sleeps until the word changes.
template <class Word, class Done>
void spin_then_sleep(const std::atomic<Word>& word, Done&& done) {
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
            if (done(word.load(std::memory_order_acquire))) return;
            relax();
        }
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    for (;;) {
        const Word seen = word.load(std::memory_order_acquire);
        if (done(seen)) return;
        word.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace

void wait_for_pieces(const std::atomic<std::size_t>& finished, std::size_t pieces, std::size_t iteration) {
    const std::size_t target = pieces * (iteration + 1);
    if (finished.load(std::memory_order_acquire) >= target) return;
    spin_then_sleep(finished, [target](std::size_t count) { return count >= target; });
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
    spin_then_sleep(team.generation, [generation](std::uint32_t now) { return now != generation; });
}

}  // namespace growth
