#include "apps/egm_labor/bellman_candidates.hpp"

#include <cmath>

#include "common/calibration.hpp"
#include "labor/labor_choice.hpp"

namespace growth {

BellmanCandidates make_bellman_candidates(std::int32_t nk, std::int32_t nz) {
    BellmanCandidates store;
    store.nk = nk;
    store.nz = nz;
    store.states.resize(static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz));
    return store;
}

CandidatePayoff candidate_payoff(double k_next, double k, double z) {
    const double l = solve_labor(k_next, k, z);
    const double c =
        std::pow(l, derived::one_minus_alpha) * (std::exp(z) * std::pow(k, calibration.alpha)) +
        derived::one_minus_delta * k - k_next;
    const double kernel = std::pow(c, calibration.theta) * std::pow(1.0 - l, derived::one_minus_theta);
    const double payoff = (1.0 / kernel) * derived::one_minus_beta * derived::inv_one_minus_tau;
    return CandidatePayoff{l, c, payoff};
}

namespace {

// Payoffs of candidates from, from+1, ... up to `limit` (exclusive) appended to
// out; returns the first candidate with non-positive consumption, or limit.
std::int32_t append_payoffs(std::int32_t from, std::int32_t limit, const double* points, double k, double z,
                            std::vector<double>& out) {
    for (std::int32_t m = from; m < limit; ++m) {
        const CandidatePayoff cp = candidate_payoff(points[m - 1], k, z);
        if (!(cp.consumption > 0.0)) return m;
        out.push_back(cp.payoff);
    }
    return limit;
}

}  // namespace

std::span<const double> reachable_payoffs(BellmanCandidates& store, std::int32_t i, std::int32_t j,
                                          std::int32_t first, const double* points, double z,
                                          std::vector<double>& scratch) {
    const std::int32_t nk = store.nk;
    CandidatePayoffs& state = store.states[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk) +
                                           static_cast<std::size_t>(i - 1)];
    const double k = points[i - 1];

    if (state.first == 0) {
        state.payoff.clear();
        state.stop = append_payoffs(first, nk + 1, points, k, z, state.payoff);
        state.payoff.shrink_to_fit();
        state.first = first;
        return {state.payoff.data(), state.payoff.size()};
    }
    if (first >= state.first && first <= state.stop) {
        const auto offset = static_cast<std::size_t>(first - state.first);
        return {state.payoff.data() + offset, state.payoff.size() - offset};
    }
    scratch.clear();
    if (first < state.first) {
        const std::int32_t end = append_payoffs(first, state.first, points, k, z, scratch);
        if (end < state.first) return {scratch.data(), scratch.size()};  // the scan ends before the stored run
        scratch.insert(scratch.end(), state.payoff.begin(), state.payoff.end());
        state.payoff.swap(scratch);
        state.payoff.shrink_to_fit();
        state.first = first;
        return {state.payoff.data(), state.payoff.size()};
    }
    // Past the stored run's end: consumption was not positive there, but may be
    // again further up; computed for this scan only.
    append_payoffs(first, nk + 1, points, k, z, scratch);
    return {scratch.data(), scratch.size()};
}

std::size_t stored_payoff_bytes(const BellmanCandidates& store) {
    std::size_t bytes = 0;
    for (const CandidatePayoffs& s : store.states) bytes += s.payoff.capacity() * sizeof(double);
    return bytes;
}

}  // namespace growth
