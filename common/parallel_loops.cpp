#include "common/parallel_loops.hpp"

#include <chrono>
#include <utility>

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
// notify: spins briefly, then sleeps until the word changes. A failure of the
// team changes the word too (stop_team); the caller then leaves.
template <class Word, class Done>
void spin_then_sleep(const Team& team, const std::atomic<Word>& word, Done&& done) {
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
            if (done(word.load(std::memory_order_acquire)) || team_failed(team)) return;
            relax();
        }
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    // Either this reads the failure, or the failing thread changes the word
    // after this has read it, and the wait ends.
    for (;;) {
        const Word seen = word.load(std::memory_order_seq_cst);
        if (done(seen) || team.failed.load(std::memory_order_seq_cst)) return;
        word.wait(seen, std::memory_order_acquire);
    }
}

}  // namespace

void stop_team(Team& team, std::exception_ptr failure) {
    // Only the first failure is kept; it is read after the team has left.
    if (!team.failed.exchange(true, std::memory_order_seq_cst)) team.failure = std::move(failure);
    // The word the threads sleep on moves, after the flag: a thread that sees
    // it move sees the flag.
    team.generation.fetch_add(1, std::memory_order_seq_cst);
    team.generation.notify_all();
}

void team_barrier(Team& team) {
    leave_if_team_failed(team);
    if (team.size <= 1) return;
    // The generation cannot move on before this thread has arrived.
    const std::uint32_t generation = team.generation.load(std::memory_order_acquire);
    if (team.arrived.fetch_add(1, std::memory_order_acq_rel) == team.size - 1) {
        team.arrived.store(0, std::memory_order_relaxed);
        // Added to, not stored, so that a failure's change is never undone.
        team.generation.fetch_add(1, std::memory_order_release);
        team.generation.notify_all();
        return;
    }
    spin_then_sleep(team, team.generation, [generation](std::uint32_t now) { return now != generation; });
    // Also after a generation that a failure has moved on.
    leave_if_team_failed(team);
}

}  // namespace growth
