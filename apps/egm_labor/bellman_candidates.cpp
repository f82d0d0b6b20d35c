#include "apps/egm_labor/bellman_candidates.hpp"

#include <algorithm>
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

// Makes room for candidate m; new slots are marked as not computed. Both
// vectors always have the same length, so they move to new blocks together.
void cover(CandidatePayoffs& state, std::int32_t m) {
    if (state.first == 0) {
        state.owner = team_rank();
        state.first = m;
        state.payoff.assign(1, not_computed);
        state.interior.assign(1, 0);
        return;
    }
    if (m < state.first) {
        const auto extra = static_cast<std::size_t>(state.first - m);
        if (state.payoff.size() + extra > state.payoff.capacity()) state.owner = team_rank();
        state.payoff.insert(state.payoff.begin(), extra, not_computed);
        state.interior.insert(state.interior.begin(), extra, 0);
        state.first = m;
        return;
    }
    const auto q = static_cast<std::size_t>(m - state.first);
    if (q >= state.payoff.size()) {
        if (q >= state.payoff.capacity()) state.owner = team_rank();
        state.payoff.resize(q + 1, not_computed);
        state.interior.resize(q + 1, 0);
    }
}

}  // namespace

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz) {
    BellmanCandidates store;
    store.nk = nk;
    store.nz = nz;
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
}

void bind_bellman_candidates(BellmanCandidates& store, const double* points, std::int32_t nk,
                             const std::vector<double>& z) {
    const auto nz = static_cast<std::int32_t>(z.size());
    const bool same = store.nk == nk && store.nz == nz && store.points.size() == static_cast<std::size_t>(nk) &&
                      std::equal(store.points.begin(), store.points.end(), points) && store.z == z;
    if (same) return;
    store = make_bellman_candidates(nk, nz);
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

StoredCandidate stored_candidate(const Model& model, CandidatePayoffs& state, std::int32_t m, const double* points,
                                 double k, double z) {
    cover(state, m);
    const auto q = static_cast<std::size_t>(m - state.first);
    double& slot = state.payoff[q];
    if (slot > 0.0) {
        const CandidatePayoff cp = candidate_payoff(model, points[m - 1], k, z);
        const bool feasible = cp.consumption > 0.0;
        slot = feasible ? cp.payoff : infeasible;
        state.interior[q] = feasible && labor_is_interior(cp.labor) ? 1 : 0;
    }
    return StoredCandidate{!std::isnan(slot), slot, state.interior[q] != 0};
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
