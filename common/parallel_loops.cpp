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

// Returns once done(word) holds, for a word that other threads change and then
// wake the team's sleepers: spins briefly, then sleeps. Leaves (TeamStopped) once
// the team has failed.
template <class Word, class Done>
void spin_then_sleep(Team& team, const std::atomic<Word>& word, Done&& done) {
    const auto give_up = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int spin = 0; spin < 32; ++spin) {
            if (done(word.load(std::memory_order_acquire))) return;
            leave_if_team_failed(team);
            relax();
        }
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    // Counted as a sleeper before the word is read again: a change made after
    // that read sees the count and moves `wakeups` on past the ticket taken
    // before it, so the sleep below cannot miss it (wake_sleepers).
    team.sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const std::uint32_t ticket = team.wakeups.load(std::memory_order_seq_cst);
        if (done(word.load(std::memory_order_seq_cst)) || team.failed.load(std::memory_order_seq_cst)) break;
        team.wakeups.wait(ticket, std::memory_order_seq_cst);
    }
    team.sleepers.fetch_sub(1, std::memory_order_relaxed);
    leave_if_team_failed(team);
}

}  // namespace

void wake_team(Team& team) {
    team.wakeups.fetch_add(1, std::memory_order_seq_cst);
    team.wakeups.notify_all();
}

void stop_team(Team& team, std::exception_ptr failure) {
    // Only the first failure is kept; it is read after the team has left.
    if (!team.failed.exchange(true, std::memory_order_seq_cst)) team.failure = std::move(failure);
    wake_sleepers(team);
}

void wait_for_pieces(Team& team, const std::atomic<std::size_t>& finished, std::size_t pieces, std::size_t iteration) {
    const std::size_t target = pieces * (iteration + 1);
    leave_if_team_failed(team);
    if (finished.load(std::memory_order_acquire) >= target) return;
    spin_then_sleep(team, finished, [target](std::size_t count) { return count >= target; });
}

void team_barrier(Team& team) {
    leave_if_team_failed(team);
    if (team.size <= 1) return;
    // The generation cannot move on before this thread has arrived.
    const std::uint32_t generation = team.generation.load(std::memory_order_acquire);
    if (team.arrived.fetch_add(1, std::memory_order_acq_rel) == team.size - 1) {
        team.arrived.store(0, std::memory_order_relaxed);
        team.generation.store(generation + 1, std::memory_order_seq_cst);
        wake_sleepers(team);
        return;
    }
    spin_then_sleep(team, team.generation, [generation](std::uint32_t now) { return now != generation; });
}

}  // namespace growth
