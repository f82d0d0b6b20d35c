#include "apps/vfi_nolabor/value_sweep.hpp"

#include "common/avx2_clones.hpp"
#include "common/double_lanes.hpp"

#include <algorithm>

#include "apps/vfi_nolabor/gain_certificate.hpp"
#include "apps/vfi_nolabor/gain_slopes.hpp"
#include "apps/vfi_nolabor/payoff_tangent.hpp"
#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "apps/vfi_nolabor/rest_slope_bound.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "apps/vfi_nolabor/walk_chain.hpp"
#include "common/interpolation.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "nolabor/resources_nolabor.hpp"

namespace growth::vfi_nolabor {

namespace {

struct PointSearch {
    double best = search_floor;
    double policy = 0.0;
    bool has_policy = false;
    std::int32_t carry = 1;
    double carry_payoff = 0.0;  // the payoff of candidate `carry`, once the search has evaluated it
    bool has_carry_payoff = false;
    // General: the payoff of the candidate a certified walk stopped at, whose
    // tangent bounds those after it (search_without_refinement).
    double stop_payoff = 0.0;
    bool has_stop_payoff = false;
    std::int32_t window_tests = 0;  // window maxima the search compared
};

// A search anew in the next state, its carry-over index kept (field by
// field: the index is not read back through a copy of the whole record).
inline void reset_search(PointSearch& ps) {
    ps.best = search_floor;
    ps.policy = 0.0;
    ps.has_policy = false;
    ps.carry_payoff = 0.0;
    ps.has_carry_payoff = false;
    ps.stop_payoff = 0.0;
    ps.has_stop_payoff = false;
    ps.window_tests = 0;
}

inline void improve(PointSearch& ps, double val, double k_next, std::int32_t l) {
    ps.best = val;
    ps.policy = k_next;
    ps.has_policy = true;
    ps.carry = l;
}

// The payoffs of one point's grid candidates. General (tau other than 2):
// improving candidates record theirs for the refinement, and a run of
// candidates is bounded by a tangent (PayoffTangent).
template <bool General>
struct CandidatePayoffs {
    PayoffConstants pay;
    bool rest_bound = false;  // rest_bound_applies(pay), with General

    double operator()(double c) const { return scaled_payoff(pay, c); }
    // An upper bound of the payoff at consumption c, below the tangent's point.
    double upper(double c, const PayoffTangent& tangent) const { return tangent.upper(c); }
};

template <bool General>
inline void improve_with(PointSearch& ps, double val, double payoff, double k_next, std::int32_t l) {
    improve(ps, val, k_next, l);
    if constexpr (General) {
        ps.carry_payoff = payoff;
        ps.has_carry_payoff = true;
    }
}

// The search from candidate l while the point still awaits its refinement:
// returns the first candidate that does not improve (the one to refine at), or
// 0 if the search ended first.

// Candidates l .. l+3 of a walk at tau = 2: their values, those before each
// (the first's is `last`), and whether all four are feasible and improve.
// Their payoffs in `pay`.
__attribute__((always_inline)) inline bool four_improve(double one_minus_beta, const double* grid,
                                                        const double* expectation, double resources, std::int32_t l,
                                                        double last, Double4& val, Double4& before, Double4& pay) {
    const Double4 g = load4(grid + (l - 1));
    const Double4 e = load4(expectation + (l - 1));
    const Double4 c = resources - g;
    pay = scaled_payoff_tau_two(one_minus_beta, c);
    val = pay + e;
    before = Double4{last, val[0], val[1], val[2]};
    const Mask4 up = (val > before) & (c > Double4{});
    return up[0] & up[1] & up[2] & up[3];
}

// The search's state once a walk has taken candidates up to `taken` (if any),
// the last of them worth `last`.
inline void take_walk(double last, std::int32_t taken, double& best, double& policy, std::int32_t& carry,
                      const double* grid) {
    if (taken > 0) {
        best = last;
        policy = grid[taken - 1];
        carry = taken;
    }
}

// With tau = 2, four candidates at a time while all four are feasible and each
// improves on the one before (the first on the best): the same payoffs and
// comparisons as one by one, so the same bits. The best, policy and carry-over
// index are those of the last candidate taken; returns the first candidate
// not taken. Four-wide divisions where the processor has them.
SOLVER_AVX2_CLONES std::int32_t walk_by_fours(
    double one_minus_beta, double& best, double& policy, std::int32_t& carry, const double* grid,
    const double* expectation, std::int32_t nk, double resources, std::int32_t l) {
    double last = best;
    std::int32_t taken = 0;
    for (; l + 3 <= nk; l += 4) {
        Double4 val, before, pay;
        if (!four_improve(one_minus_beta, grid, expectation, resources, l, last, val, before, pay)) break;
        last = val[3];
        taken = l + 3;
    }
    take_walk(last, taken, best, policy, carry, grid);
    return l;
}

// With tau = 2, candidates l .. l+3 (all within the grid) evaluated together
// and taken in order as one by one: each improves the search if its value is
// above the best so far. Returns the candidate after them, or, if one of them
// is infeasible (the search ends there), that one with `ended` set.
SOLVER_AVX2_CLONES std::int32_t evaluate_four(
    double one_minus_beta, double& best, double& policy, std::int32_t& carry, bool& improved, bool& ended,
    const double* grid, const double* expectation, double resources, std::int32_t l) {
    const Double4 g = load4(grid + (l - 1));
    const Double4 e = load4(expectation + (l - 1));
    const Double4 c = resources - g;
    const Double4 val = scaled_payoff_tau_two(one_minus_beta, c) + e;
    for (std::int32_t k = 0; k < 4; ++k) {
        if (!(c[k] > 0.0)) {
            ended = true;
            return l + k;
        }
        if (val[k] > best) {
            best = val[k];
            policy = grid[l + k - 1];
            carry = l + k;
            improved = true;
        }
    }
    return l + 4;
}

template <bool General>
std::int32_t search_until_no_improvement(const CandidatePayoffs<General>& payoff, PointSearch& ps, const double* grid,
                                         const double* expectation, std::int32_t nk, double resources, std::int32_t l) {
    if constexpr (!General) {
        const std::int32_t first = l;
        l = walk_by_fours(payoff.pay.one_minus_beta, ps.best, ps.policy, ps.carry, grid, expectation, nk, resources, l);
        if (l > first) ps.has_policy = true;
    }
    for (; l <= nk; ++l) {
        const double c = resources - grid[l - 1];
        if (!(c > 0.0)) return 0;
        const double pay = payoff(c);
        const double val = pay + expectation[l - 1];
        if (val > ps.best)
            improve_with<General>(ps, val, pay, grid[l - 1], l);
        else
            return l;
    }
    return 0;
}

// Whether candidates s+1 .. b all improve on the one before at resources R
// and at every point of the sweep and state with more (gain_certificate.hpp):
// E's slopes there are above the payoff's tangent at b. c_s: the consumption
// of candidate s.
inline bool tangent_certifies(const GainSlopes& slopes, const GainBounds& bounds, std::int32_t j, const double* grid,
                              double resources, std::int32_t s, double c_s, std::int32_t b) {
    const double c_b = resources - grid[b - 1];
    if (!(c_b > 0.0)) return false;
    return least_gain_slope(slopes, j, s + 1, b) > tangent_threshold(bounds, c_b, c_s);
}

// The last candidate b >= s up to which tangent_certifies candidates s+1 .. b
// (s itself where it certifies none), searched outward from `guess`: the
// runs certified are those of a few candidates more or less than the guess's
// when it comes from a neighbouring point or the sweep before.
std::int32_t tangent_reach(const GainSlopes& slopes, const GainBounds& bounds, std::int32_t j, const double* grid,
                           std::int32_t nk, double resources, std::int32_t s, std::int32_t guess) {
    if (s >= nk) return s;
    const double c_s = resources - grid[s - 1];
    if (!(c_s > 0.0)) return s;
    auto certifies = [&](std::int32_t b) { return tangent_certifies(slopes, bounds, j, grid, resources, s, c_s, b); };
    guess = std::clamp(guess, s + 1, nk);
    // lo certifies (or is s), hi does not (or is past the grid).
    std::int32_t lo = s, hi = nk + 1;
    if (certifies(guess)) {
        lo = guess;
        for (std::int32_t step = 1; lo + step <= nk; step *= 2) {
            if (!certifies(lo + step)) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = guess;
        for (std::int32_t step = 1; hi - step > s; step *= 2) {
            if (certifies(hi - step)) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
    }
    while (hi - lo > 1) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (certifies(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// search_until_no_improvement that starts past the candidates certified to
// improve: those of `chain` (an earlier point of the block, in this sweep and
// state) when the start lies among them and this point has at least its
// resources, else (unless `guess`, the stop of a neighbouring walk less one,
// is a few candidates away) those tangent_reach finds from the start; the walk
// takes them all, as the literal walk would, and goes on from the last with
// the value it has there. Where a run of exact comparisons grows long, it
// looks for certified candidates again. The chain then holds what this walk
// certifies for the later points: its runs and the exact gains above their
// allowance, as far as they join up.
// Walks expected to be this short are cheaper compared than certified.
constexpr std::int32_t short_walk = 8;

template <bool General>
std::int32_t certified_walk(const CandidatePayoffs<General>& payoff, PointSearch& ps, const double* grid,
                            const double* expectation, std::int32_t nk, double resources, std::int32_t start,
                            std::int32_t guess, const GainSlopes& slopes, std::int32_t j, const GainBounds& bounds,
                            WalkChain& chain, const PointPayoffs& kept) {
    // General: the payoffs of the candidates near the last sweep's stop are kept.
    auto payoff_of = [&](std::int32_t l, double c) {
        if constexpr (General)
            return kept.get(payoff.pay, l, c);
        else
            return payoff(c);
    };
    std::int32_t low = start;
    std::int32_t landing = start;
    if (chain.low <= start && start < chain.high && resources >= chain.resources) {
        low = chain.low;
        landing = chain.high;
    } else if (guess - start > short_walk) {
        landing = tangent_reach(slopes, bounds, j, grid, nk, resources, start, guess);
    }
    // Takes candidate b as the best, the walk having improved up to it.
    auto take = [&](std::int32_t b) {
        const double pay = payoff_of(b, resources - grid[b - 1]);
        improve_with<General>(ps, pay + expectation[b - 1], pay, grid[b - 1], b);
    };
    std::int32_t certified = landing;  // candidates low+1 .. certified improve at more resources
    std::int32_t l = start;
    if (landing > start) {
        take(landing);
        l = landing + 1;
    }
    std::int32_t trigger = 0;
    std::int32_t run = 0;
    for (; l <= nk; ++l) {
        const double c = resources - grid[l - 1];
        if (!(c > 0.0)) break;
        const double pay = payoff_of(l, c);
        const double val = pay + expectation[l - 1];
        if (!(val > ps.best)) {
            trigger = l;
            if constexpr (General) {
                ps.stop_payoff = pay;
                ps.has_stop_payoff = true;
            }
            break;
        }
        // From the second candidate on, the best is the value of the one before.
        if (l > start && certified == l - 1 && val - ps.best > allowance(bounds, std::fabs(pay))) certified = l;
        improve_with<General>(ps, val, pay, grid[l - 1], l);
        if (++run == short_walk) {
            run = 0;
            const std::int32_t b = tangent_reach(slopes, bounds, j, grid, nk, resources, l, l + short_walk);
            if (b > l) {
                if (certified == l) certified = b;
                take(b);
                l = b;
            }
        }
    }
    chain = WalkChain{low, certified, resources};
    return trigger;
}

// certified_walk at the points of a block in state j (sweep 2 on), each from
// the stop of its state before (the first state: the first candidate), with
// the chain from point to point; the block's first point guesses from
// `last_trigger`, its trigger in the sweep before, the others from the point
// before. Whether any walk stopped at a candidate (not at the end).
template <bool General>
__attribute__((noinline)) bool certified_walks_of_block(ValueSweepWork& work, std::int32_t j, std::int32_t i0,
                                                        std::int32_t count,
                                                        const CandidatePayoffs<General>& payoffs, PointSearch* ps,
                                                        std::int32_t* trigger, const double* resources,
                                                        std::int32_t last_trigger) {
    const SweepTables& t = work.tables;
    const double* grid = t.model->grid.points.data();
    const GainBounds bounds{work.gain_payoff, work.payoff_tops[static_cast<std::size_t>(j - 1)],
                            t.largest_expectation[static_cast<std::size_t>(j - 1)],
                            work.gain_slopes.largest_inverse_step};
    const double* expectation = t.expectation_column(j);
    WalkChain chain;
    std::int32_t guess = last_trigger - 1;
    bool any = false;
    for (std::int32_t q = 0; q < count; ++q) {
        const std::int32_t start = (j == 1) ? 1 : ps[q].carry;
        const PointPayoffs kept = work.walk_payoffs.point(i0 + q, j);
        trigger[q] = certified_walk(payoffs, ps[q], grid, expectation, t.nk, resources[q], start, guess,
                                    work.gain_slopes, j, bounds, chain, kept);
        if (trigger[q] > 0) {
            guess = trigger[q] - 1;
            any = true;
            // Around this stop: the candidates the walk lands on and compares
            // near it in the next sweep.
            kept.move_to(std::max(trigger[q] - walk_payoff_window / 2, 1));
            // The rows the refinement from this stop reads, while the later
            // points walk (time only).
            const std::int32_t lo = std::max(trigger[q] - 2, 1);
            __builtin_prefetch(t.slope_row(lo));
            __builtin_prefetch(t.value_row(lo));
            __builtin_prefetch(t.slope_row(lo) + 2 * t.nz - 1);
            __builtin_prefetch(t.value_row(lo) + 2 * t.nz - 1);
            __builtin_prefetch(t.rest_slope_column(j) + trigger[q]);
        }
    }
    return any;
}

// The rest of the search from candidate l when no refinement is pending. The
// payoff falls with the candidate (less consumption), so a window of 2^q
// candidates starting at l is worth no more than payoff(l) plus the window's
// largest expectation; windows grow while they are passed over. General: the
// windows are bounded by the tangent at the last candidate evaluated
// (PayoffTangent), and only the candidates evaluated take their payoffs.
// The search ends at the first candidate from which the payoff falls faster
// than the expectation can rise to the end of the grid (rest_cannot_improve;
// General: by that tangent's slope, where rest_bound_applies). General: where
// the search starts right after the candidate a certified walk stopped at
// (`ps` has its payoff), the tangent there is the first.
template <bool General>
__attribute__((always_inline)) inline void search_without_refinement(const CandidatePayoffs<General>& payoff,
                                                                     PointSearch& ps, const SweepTables& t,
                                                                     std::int32_t j, double resources, std::int32_t l) {
    const std::int32_t nk = t.nk;
    const double* grid = t.model->grid.points.data();
    const double* expectation = t.expectation_column(j);
    [[maybe_unused]] const double* rest_slopes = t.rest_slope_column(j);
    [[maybe_unused]] PayoffTangent tangent;
    [[maybe_unused]] bool touching = false;
    if constexpr (General) {
        if (ps.has_stop_payoff && l >= 2) {
            tangent = payoff_tangent(payoff.pay, resources - grid[l - 2], ps.stop_payoff);
            touching = true;
        }
    }
    [[maybe_unused]] const bool rest_bound = General && payoff.rest_bound;
    std::int32_t q = 1;
    while (l <= nk) {
        const double c = resources - grid[l - 1];
        if (!(c > 0.0)) return;
        double pay;
        if constexpr (General) {
            if (!touching) {
                tangent = payoff_tangent(payoff.pay, c, payoff(c));
                touching = true;
            }
            pay = payoff.upper(c, tangent);
            if (rest_bound && rest_cannot_improve(tangent, pay, c, expectation[l - 1], ps.best, rest_slopes[l - 1]))
                return;
        } else {
            pay = payoff(c);
            if (rest_cannot_improve(pay, c, expectation[l - 1], ps.best, rest_slopes[l - 1])) return;
        }
        for (; q > 0; --q) {
            ++ps.window_tests;
            if (pay + window_max_at(t, q, j, l) <= ps.best) break;
        }
        if (q > 0) {
            l += std::int32_t{1} << q;
            if (q + 1 < t.search_levels) ++q;
            continue;
        }
        if constexpr (General) {
            pay = (tangent.c == c) ? tangent.payoff : payoff(c);
            tangent = payoff_tangent(payoff.pay, c, pay);
        } else if (l + 3 <= nk) {
            // Near the best candidate the windows pass over little: the next
            // four are evaluated at once (evaluating a candidate a window would
            // have passed over changes nothing: it cannot improve the search).
            bool improved = false, ended = false;
            l = evaluate_four(payoff.pay.one_minus_beta, ps.best, ps.policy, ps.carry, improved, ended, grid,
                              expectation, resources, l);
            if (improved) ps.has_policy = true;
            if (ended) return;
            q = 1;
            continue;
        }
        const double val = pay + expectation[l - 1];
        if (val > ps.best) improve(ps, val, grid[l - 1], l);
        ++l;
        q = 1;
    }
}

}  // namespace

ValueSweepWork make_value_sweep_work(const Model& model, const SolverSettings& settings) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    ValueSweepWork work;
    work.tables = make_sweep_tables(model);
    const std::int32_t nz = model.calibration.nz;
    work.resources = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) work.resources(i, j) = resources_nolabor(model, grid[i - 1], z[j - 1]);
    // The window bound needs consumption to fall along the candidates, and the
    // end of the search at the first infeasible candidate to stay an end.
    work.grid_increasing = nodes_increasing(grid, nk);
    work.row_scans.resize(piece_count(static_cast<std::size_t>(nk), sweep_rows_per_piece));
    work.blocks_total = static_cast<std::size_t>((nk + refine_lanes - 1) / refine_lanes);
    work.block_window_tests.assign(work.blocks_total, 0);
    work.general_payoff = model.derived.utility != UtilityForm::TauTwo;
    work.rest_bound = rest_bound_applies(payoff_constants(model));
    // Walks that start past certified candidates need a concave payoff and
    // at least two grid points (every sweep of this work has an increasing grid).
    work.gain_payoff = gain_payoff(payoff_constants(model));
    work.certified_walks = work.grid_increasing && nk >= 2 && work.gain_payoff.applies;
    if (work.certified_walks) {
        work.gain_slopes = make_gain_slopes(grid, nk, nz);
        work.blocks = static_cast<std::size_t>((nk + refine_lanes - 1) / refine_lanes);
        work.last_trigger.assign(work.blocks * static_cast<std::size_t>(nz), 0);
        // The first state's walks start at the first candidate; the others'
        // lengths are known after a sweep (choose_certified_states).
        work.certify_state.assign(static_cast<std::size_t>(nz), 0);
        work.certify_state[0] = 1;
        work.payoff_tops.resize(static_cast<std::size_t>(nz));
        for (std::int32_t j = 1; j <= nz; ++j) {
            double most = -HUGE_VAL;
            for (std::int32_t i = 1; i <= nk; ++i) most = std::max(most, work.resources(i, j));
            work.payoff_tops[static_cast<std::size_t>(j - 1)] = payoff_top(work.gain_payoff, most - grid[0]);
        }
    }
    const std::size_t budget = static_cast<std::size_t>(settings.payoff_memory_mb) << 20;
    work.refinement_paths = make_refinement_paths(grid, nk, nz, work.general_payoff, budget);
    // The walks' payoffs take what the refinements' records leave of the budget.
    const std::size_t paths_bytes = work.refinement_paths.kept * refinement_record_bytes(work.refinement_paths.steps);
    work.walk_payoffs = make_walk_payoffs(nk, nz, work.general_payoff && work.certified_walks,
                                          budget - std::min(budget, paths_bytes));
    return work;
}

namespace {

// Which states' walks are certified in the next sweep: the first, whose
// walks start at the first candidate, and those whose walks, from the stop of
// the state before, went on for more than short_walk candidates on average
// over the blocks' first points in this sweep (the others walk a few
// candidates, less than the slopes' tables cost). Either way every walk stops
// where the literal one does.
void choose_certified_states(ValueSweepWork& work) {
    const std::size_t blocks = work.blocks;
    for (std::int32_t j = 2; j <= work.tables.nz; ++j) {
        const std::int32_t* before = work.last_trigger.data() + static_cast<std::size_t>(j - 2) * blocks;
        const std::int32_t* here = before + blocks;
        std::int64_t distance = 0;
        for (std::size_t b = 0; b < blocks; ++b)
            distance += (before[b] > 0 && here[b] > before[b]) ? here[b] - before[b] : 0;
        work.certify_state[static_cast<std::size_t>(j - 1)] =
            distance > std::int64_t{short_walk} * static_cast<std::int64_t>(blocks);
    }
}

// Asks the processor to bring into the cache what the points of block b
// (0-based) read first in state j: their resources, their kept walk payoffs
// and their refinements' record; the block after the current one's, while
// this one's work hides the wait (time only; no value depends on it).
void prefetch_block(ValueSweepWork& work, std::size_t b, std::int32_t j) {
    if (b >= work.blocks_total) return;
    auto fetch = prefetch_bytes;
    const auto i0 = static_cast<std::int32_t>(b) * refine_lanes + 1;
    const std::size_t count = static_cast<std::size_t>(std::min(refine_lanes, work.tables.nk - i0 + 1));
    fetch(&work.resources(i0, j), count * sizeof(double));
    const PointPayoffs kept = work.walk_payoffs.point(i0, j);
    if (kept.base) {
        fetch(kept.base, count * sizeof(std::int32_t));
        fetch(kept.payoff, count * walk_payoff_window * sizeof(double));
    }
    prefetch_record(work.refinement_paths.record(static_cast<std::int32_t>(b), j));
}

// The capital points i0 .. i0+count-1, every shock state in order: the
// carry-over index links the states of one point only, so a block needs
// nothing from any other.
template <bool General>
void sweep_block(ValueSweepWork& work, std::int32_t sweep, Table& new_value, Table& new_policy, std::int32_t i0,
                 std::int32_t count) {
    const SweepTables& t = work.tables;
    const double* grid = t.model->grid.points.data();
    const CandidatePayoffs<General> payoffs{payoff_constants(*t.model), work.rest_bound};
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;
    // Each point's search, state after state: the carry-over index goes on
    // from the state before (the first state starts at candidate 1), the rest
    // starts anew.
    PointSearch ps[refine_lanes];
    std::int64_t window_tests = 0;
    for (std::int32_t j = 1; j <= nz; ++j) {
        const double* expectation = t.expectation_column(j);
        for (std::int32_t q = 0; q < count; ++q) reset_search(ps[q]);
        std::int32_t trigger[refine_lanes] = {};
        double resources[refine_lanes] = {};
        bool any_trigger = false;
        if constexpr (General) prefetch_block(work, static_cast<std::size_t>((i0 - 1) / refine_lanes) + 1, j);
        const bool certified = work.certified_walks && sweep >= 2 && work.certify_state[static_cast<std::size_t>(j - 1)];
        // The block's first point's trigger, for its guess in the next sweep.
        std::int32_t* last_trigger =
            work.certified_walks ? work.last_trigger.data() + static_cast<std::size_t>(j - 1) * work.blocks +
                                       static_cast<std::size_t>((i0 - 1) / refine_lanes)
                                 : nullptr;
        for (std::int32_t q = 0; q < count; ++q) {
            resources[q] = work.resources(i0 + q, j);
            const std::int32_t start = (j == 1) ? 1 : ps[q].carry;
            if (certified) continue;  // below, all points at once
            if (sweep >= 2) {
                trigger[q] = search_until_no_improvement(payoffs, ps[q], grid, expectation, nk, resources[q], start);
                any_trigger = any_trigger || trigger[q] > 0;
            } else {
                search_without_refinement(payoffs, ps[q], t, j, resources[q], start);
            }
        }
        RefinementRecord record;
        if constexpr (General) record = work.refinement_paths.record((i0 - 1) / refine_lanes, j);
        if (certified)
            any_trigger =
                certified_walks_of_block(work, j, i0, count, payoffs, ps, trigger, resources, *last_trigger);
        if (last_trigger && sweep >= 2) *last_trigger = trigger[0];
        if (any_trigger) {
            RefinedChoice refined[refine_lanes];
            // The payoff of the candidate a refinement starts from, where the
            // walk evaluated it (General only).
            std::int32_t known_candidate[refine_lanes] = {};
            double known_payoff[refine_lanes] = {};
            if constexpr (General)
                for (std::int32_t q = 0; q < count; ++q)
                    if (ps[q].has_carry_payoff) {
                        known_candidate[q] = ps[q].carry;
                        known_payoff[q] = ps[q].carry_payoff;
                    }
            refine_choices_lanes(t, j, trigger, resources, refined, known_candidate, known_payoff, record);
            for (std::int32_t q = 0; q < count; ++q) {
                if (trigger[q] < 1) continue;
                // The carry-over index stays with the grid search.
                if (refined[q].value > ps[q].best) {
                    ps[q].best = refined[q].value;
                    ps[q].policy = refined[q].k_next;
                    ps[q].has_policy = true;
                }
                search_without_refinement(payoffs, ps[q], t, j, resources[q], trigger[q] + 1);
            }
        }
        for (std::int32_t q = 0; q < count; ++q) {
            new_value(i0 + q, j) = ps[q].best;
            if (ps[q].has_policy) new_policy(i0 + q, j) = ps[q].policy;
            window_tests += ps[q].window_tests;
        }
    }
    work.block_window_tests[static_cast<std::size_t>((i0 - 1) / refine_lanes)] = window_tests;
}

}  // namespace

void value_sweep_pieces(ValueSweepWork& work, const ShockTerms& terms, std::int32_t sweep, const Table& value,
                        Table& new_value, Table& new_policy) {
    SweepTables& t = work.tables;
    const std::int32_t nk = t.nk;
    const std::int32_t nz = t.nz;
    const auto blocks = static_cast<std::size_t>((nk + refine_lanes - 1) / refine_lanes);
    const auto rows = static_cast<std::size_t>(nk);
    const std::size_t row_pieces = work.row_scans.size();
    // The window maxima are filled where the searches of the sweep before
    // compared more than one a point (and in the first sweep, whose searches
    // pass over long runs); else the few compared are taken where compared.
    t.windows_filled = sweep == 1 || work.window_tests > std::int64_t{nk} * nz;
    t.search_levels = t.windows_filled ? t.levels : std::min(t.levels, lazy_window_levels);
    for_each_piece(row_pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(rows, sweep_rows_per_piece, p);
        work.row_scans[p] = fill_sweep_rows(t, value, terms, static_cast<std::int32_t>(r.begin),
                                            static_cast<std::int32_t>(r.end));
    });
    set_zero_terms_vanish(t, work.row_scans);
    // Each state's windows, rest slopes and gain slopes are pieces of their
    // own (they write apart), so that few states still keep the threads busy.
    for_each_piece(3 * static_cast<std::size_t>(nz), [&](std::size_t p) {
        const std::size_t state = p / 3;
        const std::int32_t j = static_cast<std::int32_t>(state) + 1;
        switch (p % 3) {
        case 0: fill_sweep_windows(t, j); break;
        case 1: if (work.rest_bound) fill_sweep_rest_slopes(t, j); break;
        default:
            if (work.certified_walks && sweep >= 2 && work.certify_state[state])
                fill_gain_slopes(work.gain_slopes, j, t.expectation_column(j));
        }
    });
    for_each_piece(blocks, [&](std::size_t b) {
        const std::int32_t i0 = 1 + static_cast<std::int32_t>(b) * refine_lanes;
        const std::int32_t count = std::min(refine_lanes, nk - i0 + 1);
        if (work.general_payoff)
            sweep_block<true>(work, sweep, new_value, new_policy, i0, count);
        else
            sweep_block<false>(work, sweep, new_value, new_policy, i0, count);
    });
    if (work.certified_walks && sweep >= 2) choose_certified_states(work);
    work.window_tests = 0;
    for (const std::int64_t tests : work.block_window_tests) work.window_tests += tests;
}

void value_sweep_nolabor(ValueSweepWork& work, std::int32_t sweep, const Table& value, Table& new_value,
                         Table& new_policy) {
    const Model& model = *work.tables.model;
    if (!work.grid_increasing || model.nk() < 2) {
        value_sweep_nolabor_literal(model, sweep, value, new_value, new_policy);
        return;
    }
    value_sweep_pieces(work, make_shock_terms(model.chain.transition), sweep, value, new_value, new_policy);
}

}  // namespace growth::vfi_nolabor
