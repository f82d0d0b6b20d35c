#include "apps/egm_labor/bellman_candidates.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "common/parallel_loops.hpp"

namespace growth::egm_labor {

namespace {

// Takes `extra` bytes from the budget, or nothing and false if it lacks them.
bool take_budget(BellmanCandidates& store, std::size_t extra) {
    std::atomic_ref<std::size_t> held(store.held_bytes);
    std::size_t now = held.load(std::memory_order_relaxed);
    do {
        if (extra > store.budget_bytes || now > store.budget_bytes - extra) return false;
    } while (!held.compare_exchange_weak(now, now + extra, std::memory_order_relaxed));
    return true;
}

// d as a float no smaller than d.
float rounded_up(double d) {
    float f = static_cast<float>(d);
    if (static_cast<double>(f) < d) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The rounding of the two sums the scan compares, and of the differences
// formed here, is below 1e-15 of the terms; the margin is far above it.
constexpr double rise_margin = 1e-12;

}  // namespace

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz, std::int64_t budget_mb) {
    BellmanCandidates store;
    store.nk = nk;
    store.nz = nz;
    store.budget_bytes = static_cast<std::size_t>(std::max<std::int64_t>(budget_mb, 0)) * 1024 * 1024;
    store.states.resize(static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz));
    return store;
}

void release_bellman_candidates(BellmanCandidates& store) {
    // One piece for each thread number: piece p frees the records whose owner
    // is p (modulo the count), blocks of one heap where the thread kept its
    // number through the steps, so that the pieces seldom wait for each
    // other's heap locks. Only the vectors are freed: every piece reads every
    // state's owner, so none may write it here.
    const auto threads = static_cast<std::size_t>(max_team_threads());
    for_each_piece(threads, [&](std::size_t p) {
        for (AscentRecord& state : store.states) {
            if (static_cast<std::size_t>(state.owner) % threads != p) continue;
            state.drop = std::vector<float>();
        }
    });
    store.states = {};
    store.held_bytes = 0;
}

void bind_bellman_candidates(BellmanCandidates& store, const double* points, std::int32_t nk,
                             const std::vector<double>& z) {
    const auto nz = static_cast<std::int32_t>(z.size());
    const bool same = store.nk == nk && store.nz == nz && store.points.size() == static_cast<std::size_t>(nk) &&
                      std::equal(store.points.begin(), store.points.end(), points) && store.z == z;
    if (same) return;
    const std::size_t budget = store.budget_bytes;
    store = make_bellman_candidates(nk, nz);
    store.budget_bytes = budget;
    store.points.assign(points, points + nk);
    store.z = z;
}

void AscentRecorder::add(std::int32_t m, double payoff) {
    if (closed_) return;
    if (!std::isfinite(payoff) ||
        (record_.first != 0 && (m != record_.last + 1 || !std::isfinite(previous_ - payoff)))) {
        closed_ = true;
        return;
    }
    if (record_.first == 0) {
        record_.first = m;
    } else {
        const std::size_t block = static_cast<std::size_t>((m - 1) / record_block - record_.first / record_block);
        if (block >= record_.drop.size()) record_.drop.resize(block + 1, -std::numeric_limits<float>::infinity());
        record_.drop[block] = std::max(record_.drop[block], rounded_up(previous_ - payoff));
    }
    record_.last = m;
    record_.largest_payoff = std::max(record_.largest_payoff, std::fabs(payoff));
    previous_ = payoff;
}

void AscentRecorder::keep(BellmanCandidates& store, AscentRecord& state) {
    if (record_.last <= record_.first) return;
    record_.drop.shrink_to_fit();
    if (!take_budget(store, record_.drop.capacity() * sizeof(float))) return;
    record_.owner = piece_thread();
    state = std::move(record_);
}

std::int32_t certain_rise(const AscentRecord& state, std::int32_t from, const double* ev, double beta) {
    if (state.first == 0 || from <= state.first) return from - 1;
    const double payoffs = 2.0 * state.largest_payoff;
    std::int32_t m = from;
    for (; m <= state.last; ++m) {
        const float drop = state.drop[static_cast<std::size_t>((m - 1) / record_block - state.first / record_block)];
        const double before = beta * ev[m - 2];
        const double here = beta * ev[m - 1];
        // payoff(m) + here > payoff(m-1) + before, with room for the rounding.
        if (!(here - before - static_cast<double>(drop) >
              rise_margin * (std::fabs(here) + std::fabs(before) + payoffs)))
            break;
    }
    return m - 1;
}

std::size_t stored_payoff_bytes(const BellmanCandidates& store) {
    std::size_t bytes = 0;
    for (const AscentRecord& s : store.states) bytes += s.drop.capacity() * sizeof(float);
    return bytes;
}

std::size_t stored_candidate_count(const BellmanCandidates& store) {
    std::size_t count = 0;
    for (const AscentRecord& s : store.states)
        if (s.first != 0) count += static_cast<std::size_t>(s.last - s.first + 1);
    return count;
}

}  // namespace growth::egm_labor
