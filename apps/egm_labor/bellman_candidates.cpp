#include "apps/egm_labor/bellman_candidates.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/real_power.hpp"
#include "labor/labor_choice.hpp"
#include "labor/period_payoff.hpp"

namespace growth::egm_labor {

namespace {

constexpr double not_computed = std::numeric_limits<double>::infinity();
constexpr double infeasible = std::numeric_limits<double>::quiet_NaN();

// The labor solver stops on the single-precision bounds and clips to the
// double ones; a result strictly between 0.01 and the upper stopping bound
// can only come from its convergence test.
constexpr double labor_low = 0.01;
constexpr double labor_stop_high = double(0.95f);

// Bytes of one stored candidate: its payoff and its interior flag.
constexpr std::size_t slot_bytes = sizeof(double) + sizeof(std::uint8_t);

// Takes `extra` bytes from the budget, or nothing and false if it lacks them.
bool take_budget(BellmanCandidates& store, std::size_t extra) {
    std::atomic_ref<std::size_t> held(store.held_bytes);
    std::size_t now = held.load(std::memory_order_relaxed);
    do {
        if (extra > store.budget_bytes || now > store.budget_bytes - extra) return false;
    } while (!held.compare_exchange_weak(now, now + extra, std::memory_order_relaxed));
    return true;
}

void give_back_budget(BellmanCandidates& store, std::size_t bytes) {
    std::atomic_ref<std::size_t>(store.held_bytes).fetch_sub(bytes, std::memory_order_relaxed);
}

// Makes room for candidate m, new slots marked as not computed, or returns
// false if the budget cannot pay for it. Both vectors are given the same
// capacity, so they move to new blocks together and the budget counts them
// exactly.
bool cover(BellmanCandidates& store, CandidatePayoffs& state, std::int32_t m) {
    const auto size = static_cast<std::int32_t>(state.payoff.size());
    const std::int32_t lo = state.first == 0 ? m : std::min(state.first, m);
    const std::int32_t hi = state.first == 0 ? m : std::max(state.first + size - 1, m);
    const auto need = static_cast<std::size_t>(hi - lo + 1);
    if (state.first != 0 && need == static_cast<std::size_t>(size)) return true;
    const std::size_t capacity = state.payoff.capacity();
    if (need > capacity) {
        // Growth by half again keeps the moves few; near the budget only what is needed.
        std::size_t grown = std::max({need, capacity + capacity / 2, std::size_t{8}});
        if (!take_budget(store, (grown - capacity) * slot_bytes)) {
            grown = need;
            if (!take_budget(store, (grown - capacity) * slot_bytes)) return false;
        }
        state.owner = team_rank();
        state.payoff.reserve(grown);
        state.interior.reserve(grown);
    }
    if (state.first == 0) {
        state.first = m;
        state.payoff.assign(1, not_computed);
        state.interior.assign(1, 0);
    } else if (m < state.first) {
        const auto extra = static_cast<std::size_t>(state.first - m);
        state.payoff.insert(state.payoff.begin(), extra, not_computed);
        state.interior.insert(state.interior.begin(), extra, 0);
        state.first = m;
    } else {
        state.payoff.resize(need, not_computed);
        state.interior.resize(need, 0);
    }
    return true;
}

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
    SOLVER_OMP(omp parallel)
    {
        const int size = team_threads();
        const int rank = team_rank();
        // Only the vectors are freed: every thread reads every state's owner,
        // so no thread may write it here.
        for (CandidatePayoffs& state : store.states) {
            if (state.owner % size != rank) continue;
            state.payoff = std::vector<double>();
            state.interior = std::vector<std::uint8_t>();
        }
    }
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

CandidatePayoff candidate_payoff(const Model& model, double k_next, double k, double z) {
    const double l = solve_labor(model, k_next, k, z);
    const double c =
        real_power(l, model.derived.one_minus_alpha) * (std::exp(z) * real_power(k, model.calibration.alpha)) +
        model.derived.one_minus_delta * k - k_next;
    if (!model.derived.tau_is_two)
        return CandidatePayoff{l, c, model.derived.one_minus_beta * utility_labor_general(model, c, l)};
    const double kernel = real_power(c, model.calibration.theta) * real_power(1.0 - l, model.derived.one_minus_theta);
    const double payoff = (1.0 / kernel) * model.derived.one_minus_beta * model.derived.inv_one_minus_tau;
    return CandidatePayoff{l, c, payoff};
}

bool labor_is_interior(double labor) {
    return labor > labor_low && labor < labor_stop_high;
}

namespace {

// candidate_payoff once the labor is known, from the terms of (k, z) the labor
// condition holds: exp(z) k^alpha and (1-delta) k are the same products.
StoredCandidate payoff_from_labor(const Model& model, double labor, double k_next, const LaborCondition& q) {
    const double c = real_power(labor, model.derived.one_minus_alpha) * q.output_scale + q.undepreciated - k_next;
    if (!(c > 0.0)) return StoredCandidate{false, infeasible, false};
    double payoff;
    if (!model.derived.tau_is_two) {
        payoff = model.derived.one_minus_beta * utility_labor_general(model, c, labor);
    } else {
        const double kernel =
            real_power(c, model.calibration.theta) * real_power(1.0 - labor, model.derived.one_minus_theta);
        payoff = (1.0 / kernel) * model.derived.one_minus_beta * model.derived.inv_one_minus_tau;
    }
    return StoredCandidate{!std::isnan(payoff), payoff, labor_is_interior(labor)};
}

}  // namespace

StateCandidates::StateCandidates(const Model& model, BellmanCandidates& store, CandidatePayoffs& state,
                                 const double* points, std::int32_t nk, double k, double z)
    : model_(model), store_(store), state_(state), points_(points), nk_(nk), condition_(labor_condition(model, k, z)) {}

StoredCandidate StateCandidates::keep(std::int32_t m, std::int32_t keep_until, const StoredCandidate& c) {
    if (m <= keep_until && cover(store_, state_, m)) {
        const auto q = static_cast<std::size_t>(m - state_.first);
        state_.payoff[q] = c.payoff;
        state_.interior[q] = c.interior ? 1 : 0;
    }
    return c;
}

StoredCandidate StateCandidates::at(std::int32_t m, std::int32_t keep_until) {
    if (is_stored(state_, m)) {
        const auto q = static_cast<std::size_t>(m - state_.first);
        const double slot = state_.payoff[q];
        return StoredCandidate{!std::isnan(slot), slot, state_.interior[q] != 0};
    }
    for (int r = 0; r < ahead_count_; ++r)
        if (ahead_index_[r] == m) return ahead_[r];
    const double k_next = points_[m - 1];
    return keep(m, keep_until, payoff_from_labor(model_, solve_labor(model_, k_next, condition_), k_next, condition_));
}

StoredCandidate StateCandidates::in_run(std::int32_t m, std::int32_t keep_until) {
    if (is_stored(state_, m)) return at(m, keep_until);
    for (int r = 0; r < ahead_count_; ++r)
        if (ahead_index_[r] == m) return ahead_[r];
    double k_next[lanes];
    double labor[lanes];
    const LaborCondition* condition[lanes];
    int count = 0;
    for (std::int32_t n = m; n <= nk_ && n < m + lanes; ++n) {
        if (n > m && is_stored(state_, n)) continue;
        ahead_index_[count] = n;
        k_next[count] = points_[n - 1];
        condition[count] = &condition_;
        ++count;
    }
    solve_labor_many(model_, k_next, condition, count, labor);
    ahead_count_ = 0;
    StoredCandidate first{};
    for (int r = 0; r < count; ++r) {
        const StoredCandidate c =
            keep(ahead_index_[r], keep_until, payoff_from_labor(model_, labor[r], k_next[r], condition_));
        if (r == 0) first = c;
        if (is_stored(state_, ahead_index_[r])) continue;
        ahead_index_[ahead_count_] = ahead_index_[r];
        ahead_[ahead_count_] = c;
        ++ahead_count_;
    }
    return first;
}

void trim_state(BellmanCandidates& store, CandidatePayoffs& state) {
    const std::size_t capacity = state.payoff.capacity();
    if (capacity <= state.payoff.size() + state.payoff.size() / 4) return;
    state.payoff.shrink_to_fit();
    state.interior.shrink_to_fit();
    give_back_budget(store, (capacity - state.payoff.capacity()) * slot_bytes);
}

std::size_t stored_payoff_bytes(const BellmanCandidates& store) {
    std::size_t bytes = 0;
    for (const CandidatePayoffs& s : store.states)
        bytes += s.payoff.capacity() * sizeof(double) + s.interior.capacity();
    return bytes;
}

std::size_t stored_candidate_count(const BellmanCandidates& store) {
    std::size_t count = 0;
    for (const CandidatePayoffs& s : store.states)
        for (const double p : s.payoff) count += !(p > 0.0);
    return count;
}

}  // namespace growth::egm_labor
