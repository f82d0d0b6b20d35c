#include "apps/vfi_nolabor/refine_choices_lanes.hpp"

#include "common/avx2_clones.hpp"
#include "common/double_lanes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "apps/vfi_nolabor/payoff_series.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "common/model.hpp"

namespace growth::vfi_nolabor {

namespace {

constexpr std::int32_t lanes = refine_lanes;
static_assert(lanes % 4 == 0);
constexpr std::int32_t groups = lanes / 4;
// Lanes off their recorded paths that take exact payoffs rather than the
// series' bounds in a step.
constexpr std::int32_t exact_lanes_at_most = 3;
// States up to which a lane's two segments are loaded at once (LaneState).
constexpr std::int32_t both_segments_states = 8;

// The state of all lanes, one array per quantity, so that every step of the
// search is a loop over lanes without branches.
struct LaneState {
    alignas(64) double a[lanes];
    alignas(64) double b[lanes];
    alignas(64) double p[lanes];
    alignas(64) double v_p[lanes];
    alignas(64) double x[lanes];
    alignas(64) double resources[lanes];
    alignas(64) double node1[lanes];   // grid(lo)
    alignas(64) double node2[lanes];   // grid(lo + 1)
    alignas(64) double middle[lanes];  // grid(lo + 1) for three nodes, +infinity for two
    alignas(64) double offset[lanes];
    alignas(64) double sum[lanes];
    // Tau other than 2: v_p above is a lower bound of the best value, v_p_high
    // an upper one, equal to it (and the exact value) where p_exact; the
    // consumption and continuation sum of p give the exact value when asked.
    alignas(64) double v_p_high[lanes];
    alignas(64) std::int64_t p_exact[lanes];
    alignas(64) double c_p[lanes];
    alignas(64) double sum_p[lanes];
    // The series' anchor: the consumption and payoff of the latest point
    // whose payoff was taken exactly (first the starting grid candidate);
    // the nearer the trial points, the fewer terms the series needs.
    alignas(64) double anchor_c[lanes];
    alignas(64) double anchor_payoff[lanes];
    // This step's consumption and bounds of the trial value (tau other than 2).
    alignas(64) double c[lanes];
    alignas(64) double v_low[lanes];
    alignas(64) double v_high[lanes];
    alignas(64) std::int64_t in_reach[lanes];
    // The trial value is the exact one (its payoff taken or recalled), and
    // that payoff; not a number where bounds alone decide the step.
    alignas(64) std::int64_t trial_exact[lanes];
    alignas(64) double trial_payoff[lanes];
    alignas(64) std::int64_t better[lanes];  // the step's trial point became the best
    // The lane's refinement has followed its record's path so far, and the
    // next step is a kept one; the record's outcome bits and steps kept, as
    // brought up to this sweep.
    alignas(64) std::int64_t on_path[lanes];
    alignas(64) std::int64_t path_bits[lanes];
    alignas(64) std::int64_t path_count[lanes];
    alignas(64) std::int64_t upper[lanes];   // the trial point lies on the upper segment
    alignas(64) std::int64_t active[lanes];  // the lane's search goes on (all bits set)
    alignas(64) std::int64_t ending[lanes];  // the lane's search ended in this step
    std::int32_t lo[lanes];
    // Which segment the lane's columns hold (all bits set: the upper one); a
    // lane not yet loaded holds neither.
    alignas(64) std::int64_t loaded_upper[lanes];
    alignas(64) std::int64_t loaded_any[lanes];
    // Slopes and lower values of each lane's segment, lane index fastest.
    // nz * lanes each, in buffers of the calling thread. With few states
    // (BothSegments), slope and lower hold the lower segment (from grid(lo))
    // and slope_high and lower_high the upper one, both loaded once: the trial
    // points of a refinement fall on either side of its middle node, and
    // choosing between the two costs less than loading one again.
    double* slope;
    double* lower;
    double* slope_high;
    double* lower_high;
};

// The terms of the lane sums: the states s taken, in order, and their probabilities.
struct Terms {
    std::int32_t count = 0;
    std::vector<std::int32_t> state;
    std::vector<double> probability;
};

// Every lane idle: an idle lane computes on harmless numbers and is never
// read. Whole arrays at a time (the lanes that start overwrite their entries).
__attribute__((always_inline)) inline void fill_lanes(double* p, double v) {
    for (std::int32_t g = 0; g < groups; ++g) store4(p + 4 * g, Double4{} + v);
}
__attribute__((always_inline)) inline void fill_lanes(std::int64_t* p, std::int64_t v) {
    for (std::int32_t g = 0; g < groups; ++g) store_mask4(p + 4 * g, Mask4{} + v);
}
__attribute__((always_inline)) inline void set_idle_lanes(LaneState& st) {
    fill_lanes(st.a, 0.0);
    fill_lanes(st.b, 1.0);
    fill_lanes(st.p, 0.0);
    fill_lanes(st.v_p, 0.0);
    fill_lanes(st.v_p_high, 0.0);
    fill_lanes(st.p_exact, -1);
    fill_lanes(st.c, 1.0);
    fill_lanes(st.v_low, 0.0);
    fill_lanes(st.v_high, 0.0);
    fill_lanes(st.in_reach, 0);
    fill_lanes(st.trial_exact, 0);
    fill_lanes(st.trial_payoff, 0.0);
    fill_lanes(st.better, 0);
    fill_lanes(st.on_path, 0);
    fill_lanes(st.path_bits, 0);
    fill_lanes(st.path_count, 0);
    fill_lanes(st.c_p, 1.0);
    fill_lanes(st.sum_p, 0.0);
    fill_lanes(st.anchor_c, 1.0);
    fill_lanes(st.anchor_payoff, 0.0);
    fill_lanes(st.x, 0.5);
    fill_lanes(st.resources, 1.0);
    fill_lanes(st.node1, 0.0);
    fill_lanes(st.node2, 1.0);
    fill_lanes(st.middle, HUGE_VAL);
    for (std::int32_t q = 0; q < lanes; ++q) st.lo[q] = 1;
    fill_lanes(st.loaded_upper, 0);
    fill_lanes(st.loaded_any, 0);
    fill_lanes(st.active, 0);
}

void load_segment(LaneState& st, const SweepTables& tables, const Terms& terms, std::int32_t q, std::int32_t segment) {
    const double* slope = tables.slope_row(segment);
    const double* lower = tables.value_row(segment);
    for (std::int32_t t = 0; t < terms.count; ++t) {
        st.slope[t * lanes + q] = slope[terms.state[t]];
        st.lower[t * lanes + q] = lower[terms.state[t]];
    }
    st.loaded_upper[q] = (segment != st.lo[q]) ? -1 : 0;
    st.loaded_any[q] = -1;
}

// Lane q's two segments, from its lo, for BothSegments; the upper one is read
// only where the bracket has three nodes. Count: the terms, when known to the
// compiler (the loop unrolled), else terms.count.
template <std::int32_t Count>
__attribute__((always_inline)) inline void load_both_segments_of(LaneState& st, const SweepTables& tables,
                                                                 const Terms& terms, std::int32_t q) {
    const double* slope = tables.slope_row(st.lo[q]);
    const double* lower = tables.value_row(st.lo[q]);
    const double* slope_up = tables.slope_row(st.lo[q] + 1);
    const double* lower_up = tables.value_row(st.lo[q] + 1);
    const std::int32_t* state = terms.state.data();
    const std::int32_t count = Count > 0 ? Count : terms.count;
    for (std::int32_t t = 0; t < count; ++t) {
        const std::int32_t s = state[t];
        st.slope[t * lanes + q] = slope[s];
        st.lower[t * lanes + q] = lower[s];
        st.slope_high[t * lanes + q] = slope_up[s];
        st.lower_high[t * lanes + q] = lower_up[s];
    }
}

__attribute__((always_inline)) inline void load_both_segments(LaneState& st, const SweepTables& tables,
                                                              const Terms& terms, std::int32_t q) {
    switch (terms.count) {
    case 1: load_both_segments_of<1>(st, tables, terms, q); break;
    case 2: load_both_segments_of<2>(st, tables, terms, q); break;
    case 3: load_both_segments_of<3>(st, tables, terms, q); break;
    case 4: load_both_segments_of<4>(st, tables, terms, q); break;
    case 5: load_both_segments_of<5>(st, tables, terms, q); break;
    case 6: load_both_segments_of<6>(st, tables, terms, q); break;
    case 7: load_both_segments_of<7>(st, tables, terms, q); break;
    case 8: load_both_segments_of<8>(st, tables, terms, q); break;
    default: load_both_segments_of<0>(st, tables, terms, q);
    }
}

// The brackets of lanes o..o+3 narrowed by the comparison of their trial points
// with the best (better: the trial point is the new best), their next trial
// points taken (lanes still searching only); whether each search goes on.
__attribute__((always_inline)) inline Mask4 narrow_brackets(LaneState& st, std::int32_t o, Mask4 better) {
    const Double4 weight = Double4{} + section_weight_high;
    const Double4 tolerance = Double4{} + bracket_tolerance;
    const Double4 zero = Double4{};
    const Double4 x = load4(st.x + o), a = load4(st.a + o), b = load4(st.b + o), p = load4(st.p + o);
    const Mask4 below = x < p;
    const Double4 a_new = better ? (below ? a : p) : (below ? x : a);
    const Double4 b_new = better ? (below ? p : b) : (below ? b : x);
    const Double4 p_new = better ? x : p;
    const Double4 x_new = a_new + weight * (b_new - a_new);
    // bracket_search_continues, lane by lane.
    const Double4 diff = b_new - a_new;
    const Double4 width = (diff < zero) ? a_new - b_new : diff;
    const Mask4 goes_on =
        (width >= tolerance) & (width - width == zero) & (x_new - x_new == zero) & (x_new != a_new) & (x_new != b_new);
    const Mask4 on = load_mask4(st.active + o);
    store4(st.a + o, on ? a_new : a);
    store4(st.b + o, on ? b_new : b);
    store4(st.p + o, on ? p_new : p);
    store4(st.x + o, on ? x_new : x);
    return goes_on;
}

// The exact value of lane q's best point, from its consumption and sum.
__attribute__((always_inline)) inline void exact_best(LaneState& st, std::int32_t q, const PayoffConstants& pay,
                                                      double beta) {
    const double v = scaled_payoff(pay, st.c_p[q]) + beta * st.sum_p[q];
    st.v_p[q] = v;
    st.v_p_high[q] = v;
    st.p_exact[q] = -1;
}

// The bounds of every lane's trial value when tau is not 2, from the series
// about each lane's anchor truncated for the reach they need (all groups' terms
// taken together, so that the sums proceed side by side); a lane beyond the
// reach is marked out of it.
// The deepest level whose reach covers `needed` (level 0 if none does): the
// reaches are 2^-(4 + level), so the level follows from the exponent.
__attribute__((always_inline)) inline std::int32_t series_level(double needed) {
    if (!(needed <= PayoffSeries::reach(0))) return 0;
    if (needed == 0.0) return PayoffSeries::levels - 1;
    int e = 0;
    const double m = std::frexp(needed, &e);  // needed = m 2^e, 1/2 <= m < 1
    // needed <= 2^-(4 + level): level <= -3 - e for a power of two, else -4 - e.
    const std::int32_t deepest = (m == 0.5) ? -3 - e : -4 - e;
    return std::clamp(deepest, 0, PayoffSeries::levels - 1);
}

// Lanes whose trial value is exact already keep it.
__attribute__((always_inline)) inline void bound_trial_values(LaneState& st, const PayoffSeries& series, double beta) {
    const Double4 zero = Double4{};
    Double4 t[groups], s[groups];
    Double4 farthest = zero;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Double4 anchor = load4(st.anchor_c + o);
        t[g] = (load4(st.c + o) - anchor) / anchor;
        const Double4 size = abs4(t[g]);
        const Mask4 on = load_mask4(st.active + o) & ~load_mask4(st.trial_exact + o);
        // Not-a-number sizes compare false and leave `farthest` as it is.
        farthest = (on & (size > farthest)) ? size : farthest;
    }
    // The fewest terms that reach every lane still searching; lanes beyond the
    // first reach are left to the exact payoffs.
    const double reach_needed = std::max(std::max(farthest[0], farthest[1]), std::max(farthest[2], farthest[3]));
    const std::int32_t level = series_level(reach_needed);
    const std::int32_t degree = series.degree[level];
    for (std::int32_t g = 0; g < groups; ++g) s[g] = zero + series.coefficient[degree];
    for (std::int32_t k = degree - 1; k >= 0; --k)
        for (std::int32_t g = 0; g < groups; ++g) s[g] = s[g] * t[g] + series.coefficient[k];
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Double4 approx = load4(st.anchor_payoff + o) * s[g];
        const Double4 error = series.relative_error[level] * abs4(approx);
        const Double4 discounted = beta * load4(st.sum + o);
        const Mask4 exact = load_mask4(st.trial_exact + o);
        store4(st.v_low + o, exact ? load4(st.v_low + o) : (approx - error) + discounted);
        store4(st.v_high + o, exact ? load4(st.v_high + o) : (approx + error) + discounted);
        store_mask4(st.in_reach + o, exact | (abs4(t[g]) <= zero + PayoffSeries::reach(level)));
    }
}

// One step of lanes o..o+3 when tau is not 2, after bound_trial_values: where
// the bounds of a trial value and those of the best leave the comparison open
// (or the series does not reach), both are taken exact; trial values known
// exact already are not taken again.
__attribute__((always_inline)) inline void general_step(LaneState& st, std::int32_t o, const PayoffConstants& pay,
                                                        double beta) {
    Double4 v_low = load4(st.v_low + o), v_high = load4(st.v_high + o);
    const Mask4 in_reach = load_mask4(st.in_reach + o);
    const Mask4 on = load_mask4(st.active + o);
    const Mask4 sure_better = in_reach & (v_low > load4(st.v_p_high + o));
    const Mask4 sure_not = in_reach & (v_high <= load4(st.v_p + o));
    const Mask4 open = on & ~(sure_better | sure_not);
    Mask4 better = sure_better;
    Mask4 exact = on & load_mask4(st.trial_exact + o);
    if (open[0] | open[1] | open[2] | open[3]) {
        for (std::int32_t r = 0; r < 4; ++r) {
            if (!open[r]) continue;
            const std::int32_t q = o + r;
            if (!st.trial_exact[q]) {
                st.trial_payoff[q] = scaled_payoff(pay, st.c[q]);
                st.v_low[q] = st.trial_payoff[q] + beta * st.sum[q];
            }
            const double v = st.v_low[q];
            if (!st.p_exact[q]) exact_best(st, q, pay, beta);
            better[r] = (v > st.v_p[q]) ? -1 : 0;
            v_low[r] = v;
            v_high[r] = v;
            exact[r] = -1;
        }
    }
    const Mask4 taken = on & better;
    store4(st.v_p + o, taken ? v_low : load4(st.v_p + o));
    store4(st.v_p_high + o, taken ? v_high : load4(st.v_p_high + o));
    store_mask4(st.p_exact + o, taken ? exact : load_mask4(st.p_exact + o));
    store4(st.c_p + o, taken ? load4(st.c + o) : load4(st.c_p + o));
    store4(st.sum_p + o, taken ? load4(st.sum + o) : load4(st.sum_p + o));
    store_mask4(st.better + o, better);
    const Mask4 anchored = on & exact;
    store4(st.anchor_c + o, anchored ? load4(st.c + o) : load4(st.anchor_c + o));
    store4(st.anchor_payoff + o, anchored ? load4(st.trial_payoff + o) : load4(st.anchor_payoff + o));
    store_mask4(st.ending + o, on & ~narrow_brackets(st, o, better));
}

// Step k's trial values of the lanes that follow their record's path; a lane
// on its path whose payoff was left to the bounds last time takes it exactly
// now, for the sweeps to come. Every other lane's trial value is left to the
// bounds. Also each lane's consumption. Returns how many lanes still
// searching are left to the bounds.
__attribute__((always_inline)) inline std::int32_t recall_trial_values(LaneState& st, const RefinementRecord& record,
                                                                       std::int32_t k, const PayoffConstants& pay,
                                                                       double beta) {
    const Double4 zero = Double4{};
    const Double4 unknown = zero + std::numeric_limits<double>::quiet_NaN();
    const bool kept = record && k < record.steps;
    Mask4 open = {}, fill = {};
    // open counts the lanes (each -1), summed over the groups.
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Double4 c_raw = load4(st.resources + o) - load4(st.x + o);
        store4(st.c + o, (c_raw < zero) ? (zero + consumption_floor) : c_raw);
        const Mask4 on = load_mask4(st.active + o);
        if (!kept) {
            store_mask4(st.trial_exact + o, Mask4{});
            store4(st.trial_payoff + o, unknown);
            open += on;
            continue;
        }
        const Mask4 hit = on & load_mask4(st.on_path + o);
        const Double4 payoff = load4(record.payoffs + k * lanes + o);
        const Double4 discounted = beta * load4(st.sum + o);
        const Double4 v = payoff + discounted;
        store4(st.v_low + o, hit ? v : load4(st.v_low + o));
        store4(st.v_high + o, hit ? v : load4(st.v_high + o));
        store4(st.trial_payoff + o, hit ? payoff : unknown);
        store_mask4(st.trial_exact + o, hit);
        open += on & ~hit;
        fill |= hit & (payoff != payoff);
    }
    if (fill[0] | fill[1] | fill[2] | fill[3]) {
        for (std::int32_t q = 0; q < lanes; ++q) {
            if (!st.trial_exact[q] || st.trial_payoff[q] == st.trial_payoff[q]) continue;
            st.trial_payoff[q] = scaled_payoff(pay, st.c[q]);
            st.v_low[q] = st.v_high[q] = st.trial_payoff[q] + beta * st.sum[q];
        }
    }
    return static_cast<std::int32_t>(-(open[0] + open[1] + open[2] + open[3]));
}

// What repeat_step did.
enum class Repeat { NotRun, Departed, Repeated };

// Step k when every lane still searching follows its record's path and has
// an exact best: the trial payoffs are the kept ones (a missing one is taken
// now), the comparisons exact, nothing else needed. Returns NotRun, having
// done nothing, when some lane does not qualify; Repeated when every lane's
// outcome is its record's too, the record then brought up to this step as
// record_step would (it holds the payoffs already: only which lanes stay on
// their paths changes); else Departed, record_step still to come.
__attribute__((always_inline)) inline Repeat repeat_step(LaneState& st, const RefinementRecord& record,
                                                         std::int32_t k, const PayoffConstants& pay, double beta) {
    if (!record || k >= record.steps) return Repeat::NotRun;
    Mask4 other = {}, missing = {};
    double* kept = record.payoffs + k * lanes;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Mask4 on = load_mask4(st.active + o);
        other |= on & ~(load_mask4(st.on_path + o) & load_mask4(st.p_exact + o));
        const Double4 payoff = load4(kept + o);
        missing |= on & (payoff != payoff);
    }
    if (other[0] | other[1] | other[2] | other[3]) return Repeat::NotRun;
    if (missing[0] | missing[1] | missing[2] | missing[3]) {
        for (std::int32_t q = 0; q < lanes; ++q) {
            if (!st.active[q] || kept[q] == kept[q]) continue;
            const double c_raw = st.resources[q] - st.x[q];
            kept[q] = scaled_payoff(pay, c_raw < 0.0 ? consumption_floor : c_raw);
        }
    }
    const Mask4 bit = Mask4{} + (std::int64_t{1} << k);
    Mask4 departed = {};
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Double4 payoff = load4(kept + o);
        const Double4 c_raw = load4(st.resources + o) - load4(st.x + o);
        const Double4 c = (c_raw < Double4{}) ? (Double4{} + consumption_floor) : c_raw;
        const Double4 v = payoff + beta * load4(st.sum + o);
        const Double4 v_p = load4(st.v_p + o);
        const Mask4 better = v > v_p;
        const Mask4 on = load_mask4(st.active + o);
        const Double4 v_p_new = on ? (better ? v : v_p) : v_p;
        store4(st.v_p + o, v_p_new);
        store4(st.v_p_high + o, v_p_new);
        store4(st.trial_payoff + o, payoff);
        store4(st.anchor_c + o, on ? c : load4(st.anchor_c + o));
        store4(st.anchor_payoff + o, on ? payoff : load4(st.anchor_payoff + o));
        store_mask4(st.better + o, better);
        store_mask4(st.ending + o, on & ~narrow_brackets(st, o, better));
        const Mask4 kept_better = (load_mask4(st.path_bits + o) & bit) != Mask4{};
        departed |= on & (kept_better != better);
    }
    if (departed[0] | departed[1] | departed[2] | departed[3]) return Repeat::Departed;
    // record_step with every lane repeating: a lane stays on its path while
    // the next step is a kept one.
    const Mask4 next = Mask4{} + (k + 1);
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        store_mask4(st.on_path + o, load_mask4(st.active + o) & (next < load_mask4(st.path_count + o)));
    }
    return Repeat::Repeated;
}

// Step k of every lane still searching into its record: a lane that repeats
// the kept step fills in its payoff if it was missing; one that departs from
// the kept path (or has gone past it) keeps this sweep's path from here on.
// A lane stays on its path while the next step is a kept one.
__attribute__((always_inline)) inline void record_step(LaneState& st, const RefinementRecord& record, std::int32_t k) {
    if (!record) return;
    if (k >= record.steps) {
        for (std::int32_t q = 0; q < lanes; ++q) st.on_path[q] = 0;
        return;
    }
    const Mask4 bit = Mask4{} + (std::int64_t{1} << k);
    const Mask4 zero = Mask4{};
    const Mask4 step = zero + k;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t o = 4 * g;
        const Mask4 on = load_mask4(st.active + o);
        const Mask4 better = load_mask4(st.better + o);
        const Mask4 bits = load_mask4(st.path_bits + o);
        const Mask4 kept_better = (bits & bit) != zero;
        const Mask4 repeats = on & load_mask4(st.on_path + o) & (kept_better == better);
        const Mask4 departs = on & ~repeats;
        Double4 old = load4(record.payoffs + k * lanes + o);
        store4(record.payoffs + k * lanes + o, on ? load4(st.trial_payoff + o) : old);
        store_mask4(st.path_bits + o, departs ? ((bits & ~bit) | (better & bit)) : bits);
        const Mask4 count = load_mask4(st.path_count + o);
        const Mask4 new_count = departs ? step + 1 : count;
        store_mask4(st.path_count + o, new_count);
        store_mask4(st.on_path + o, repeats & (step + 1 < new_count));
    }
}

}  // namespace

namespace {

// The refinements for one form of the payoff: the reciprocal (tau = 2) or the
// general one, each compiled on its own so that neither's loop carries the
// other's state.
template <bool TauIsTwo, bool BothSegments>
__attribute__((always_inline)) inline void refine_with_payoff(const SweepTables& tables, std::int32_t j,
                                                              const std::int32_t* trigger, const double* resources,
                                                              RefinedChoice* out, const std::int32_t* known_candidate,
                                                              const double* known_payoff,
                                                              const RefinementRecord& record) {
    const std::int32_t nk = tables.nk;
    const Model& model = *tables.model;
    const double* grid = model.grid.points.data();
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = tables.nz;
    const double beta = model.calibration.beta;
    const double one_minus_beta = model.derived.one_minus_beta;
    constexpr bool tau_is_two = TauIsTwo;
    const PayoffConstants pay = payoff_constants(model);
    const PayoffSeries& series = tables.payoff_series;
    const double* expectation = tables.expectation_column(j);

    // Sized once per thread for the largest nz met.
    thread_local Terms terms;
    thread_local std::vector<double> segment_buffer;
    terms.count = 0;
    if (terms.state.size() < static_cast<std::size_t>(nz)) {
        terms.state.resize(static_cast<std::size_t>(nz));
        terms.probability.resize(static_cast<std::size_t>(nz));
    }
    // Eight doubles more, so that the arrays can start on a 64-byte boundary,
    // as the vector loads over them are fastest.
    if (segment_buffer.size() < 4 * static_cast<std::size_t>(nz) * lanes + 8)
        segment_buffer.resize(4 * static_cast<std::size_t>(nz) * lanes + 8);
    for (std::int32_t s = 0; s < nz; ++s) {
        const double p = transition(j, s + 1);
        if (p == 0.0 && tables.zero_terms_vanish) continue;
        terms.state[terms.count] = s;
        terms.probability[terms.count] = p;
        ++terms.count;
    }

    LaneState st;
    const auto misalignment = reinterpret_cast<std::uintptr_t>(segment_buffer.data()) % 64;
    st.slope = segment_buffer.data() + (misalignment == 0 ? 0 : (64 - misalignment) / sizeof(double));
    st.lower = st.slope + static_cast<std::size_t>(nz) * lanes;
    st.slope_high = st.lower + static_cast<std::size_t>(nz) * lanes;
    st.lower_high = st.slope_high + static_cast<std::size_t>(nz) * lanes;
    std::int32_t running = 0;
    std::int32_t step = 0;
    set_idle_lanes(st);
    for (std::int32_t q = 0; q < lanes; ++q) {
        const std::int32_t l = trigger[q];
        if (l < 1) {
            for (std::int32_t t = 0; t < terms.count; ++t)
                st.slope[t * lanes + q] = st.lower[t * lanes + q] = st.slope_high[t * lanes + q] =
                    st.lower_high[t * lanes + q] = 0.0;
            continue;
        }
        const std::int32_t m = std::max(l - 1, 1);
        const std::int32_t lo = std::max(l - 2, 1);
        const std::int32_t hi = std::min(l, nk);
        st.resources[q] = resources[q];
        st.p[q] = grid[m - 1];
        const double c_m = resources[q] - st.p[q];
        double payoff_m;
        if (known_candidate && known_candidate[q] == m) {
            payoff_m = known_payoff[q];
        } else if (record && record.start[q] == l && record.start_payoff[q] == record.start_payoff[q]) {
            payoff_m = record.start_payoff[q];
        } else {
            payoff_m = scaled_payoff(pay, c_m);
        }
        if (record) {
            const bool same_start = record.start[q] == l;
            st.path_count[q] = same_start ? record.count[q] : 0;
            st.path_bits[q] = static_cast<std::int64_t>(record.outcomes[q]);
            st.on_path[q] = (st.path_count[q] > 0) ? -1 : 0;
            record.start[q] = l;
            record.start_payoff[q] = payoff_m;
        }
        st.v_p[q] = payoff_m + expectation[m - 1];
        st.v_p_high[q] = st.v_p[q];
        st.p_exact[q] = -1;
        st.c_p[q] = c_m;
        st.anchor_c[q] = c_m;
        st.anchor_payoff[q] = payoff_m;
        st.lo[q] = lo;
        st.node1[q] = grid[lo - 1];
        st.node2[q] = grid[lo];
        st.middle[q] = (hi - lo + 1 == 3) ? grid[lo] : HUGE_VAL;
        st.a[q] = grid[lo - 1];
        st.b[q] = grid[hi - 1];
        st.x[q] = st.a[q] + section_weight_high * (st.b[q] - st.a[q]);
        st.active[q] = -1;
        if constexpr (BothSegments) load_both_segments(st, tables, terms, q);
        ++running;
    }

    while (running > 0) {
        // Only a trial point strictly above the middle node uses the upper segment.
        for (std::int32_t g = 0; g < groups; ++g) {
            const std::int32_t o = 4 * g;
            const Double4 x = load4(st.x + o);
            const Mask4 upper = x > load4(st.middle + o);
            store_mask4(st.upper + o, upper);
            store4(st.offset + o, x - (upper ? load4(st.node2 + o) : load4(st.node1 + o)));
        }
        for (std::int32_t g = 0; g < groups && !BothSegments; ++g) {
            const std::int32_t o = 4 * g;
            const Mask4 upper = load_mask4(st.upper + o);
            const Mask4 stale = ((upper ^ load_mask4(st.loaded_upper + o)) | ~load_mask4(st.loaded_any + o)) &
                                load_mask4(st.active + o);
            if (!(stale[0] | stale[1] | stale[2] | stale[3])) continue;
            for (std::int32_t q = o; q < o + 4; ++q)
                if (stale[q - o]) load_segment(st, tables, terms, q, st.upper[q] ? st.lo[q] + 1 : st.lo[q]);
        }

        // Each lane's continuation value, its sum in the order s = 1..nz, each
        // term slope * offset + lower value; four lanes to a vector. Terms of
        // probability 0 are left out where they add exact zeros.
        {
            Double4 sum[groups] = {};
            Double4 offset[groups];
            for (std::int32_t g = 0; g < groups; ++g) offset[g] = load4(st.offset + 4 * g);
            for (std::int32_t t = 0; t < terms.count; ++t) {
                const Double4 prob = Double4{} + terms.probability[t];
                const double* slope = st.slope + t * lanes;
                const double* lower = st.lower + t * lanes;
                if constexpr (BothSegments) {
                    const double* slope_high = st.slope_high + t * lanes;
                    const double* lower_high = st.lower_high + t * lanes;
                    for (std::int32_t g = 0; g < groups; ++g) {
                        const Mask4 upper = load_mask4(st.upper + 4 * g);
                        const Double4 s = upper ? load4(slope_high + 4 * g) : load4(slope + 4 * g);
                        const Double4 v = upper ? load4(lower_high + 4 * g) : load4(lower + 4 * g);
                        sum[g] = sum[g] + prob * (s * offset[g] + v);
                    }
                } else {
                    for (std::int32_t g = 0; g < groups; ++g)
                        sum[g] = sum[g] + prob * (load4(slope + 4 * g) * offset[g] + load4(lower + 4 * g));
                }
            }
            for (std::int32_t g = 0; g < groups; ++g) store4(st.sum + 4 * g, sum[g]);
        }

        const Double4 floor = Double4{} + consumption_floor;
        const Double4 zero = Double4{};
        if constexpr (tau_is_two) {
            for (std::int32_t g = 0; g < groups; ++g) {
                const std::int32_t o = 4 * g;
                const Double4 v_p = load4(st.v_p + o);
                const Double4 c_raw = load4(st.resources + o) - load4(st.x + o);
                const Double4 c = (c_raw < zero) ? floor : c_raw;
                const Double4 v = scaled_payoff_tau_two(one_minus_beta, c) + beta * load4(st.sum + o);
                // Equal values never replace the best; an equal trial point is not
                // below p and so closes the bracket from above.
                const Mask4 better = v > v_p;
                const Mask4 on = load_mask4(st.active + o);
                store4(st.v_p + o, on ? (better ? v : v_p) : v_p);
                store_mask4(st.ending + o, on & ~narrow_brackets(st, o, better));
            }
        } else {
            const Repeat repeat = repeat_step(st, record, step, pay, beta);
            if (repeat == Repeat::NotRun) {
                // A few lanes off their paths take their exact payoffs: that
                // costs less than the series over all lanes, and the next sweep
                // finds them kept.
                const std::int32_t left = recall_trial_values(st, record, step, pay, beta);
                if (left > 0 && left <= exact_lanes_at_most && series.usable && record) {
                    for (std::int32_t q = 0; q < lanes; ++q) {
                        st.in_reach[q] = -1;
                        if (st.trial_exact[q] || !st.active[q]) continue;
                        st.trial_payoff[q] = scaled_payoff(pay, st.c[q]);
                        st.v_low[q] = st.v_high[q] = st.trial_payoff[q] + beta * st.sum[q];
                        st.trial_exact[q] = -1;
                    }
                } else if (left == 0) {
                    for (std::int32_t q = 0; q < lanes; ++q) st.in_reach[q] = -1;
                } else if (series.usable) {
                    bound_trial_values(st, series, beta);
                } else {
                    // Exact payoffs of every lane still searching, one call after
                    // another (a logarithm costs less than the bounds would save).
                    for (std::int32_t q = 0; q < lanes; ++q) {
                        st.in_reach[q] = -1;
                        if (st.trial_exact[q]) continue;
                        if (st.active[q]) {
                            st.trial_payoff[q] = scaled_payoff(pay, st.c[q]);
                            st.v_low[q] = st.v_high[q] = st.trial_payoff[q] + beta * st.sum[q];
                            st.trial_exact[q] = -1;
                        } else {
                            st.v_low[q] = st.v_high[q] = 0.0;
                        }
                    }
                }
                for (std::int32_t g = 0; g < groups; ++g) general_step(st, 4 * g, pay, beta);
            }
            if (repeat != Repeat::Repeated) record_step(st, record, step);
        }
        ++step;

        // The lanes whose search ended in this step, four at a time past the
        // groups where none did.
        for (std::int32_t g = 0; g < groups; ++g) {
            const Mask4 ending = load_mask4(st.ending + 4 * g);
            if (!(ending[0] | ending[1] | ending[2] | ending[3])) continue;
            for (std::int32_t q = 4 * g; q < 4 * g + 4; ++q) {
                if (!st.ending[q]) continue;
                if (!st.p_exact[q]) exact_best(st, q, pay, beta);
                out[q] = {st.x[q], st.v_p[q]};
                if (record) {
                    record.count[q] = static_cast<std::int32_t>(st.path_count[q]);
                    record.outcomes[q] = static_cast<std::uint64_t>(st.path_bits[q]);
                }
                st.active[q] = 0;
                --running;
            }
        }
    }
}

}  // namespace

SOLVER_AVX2_CLONES void refine_choices_lanes(const SweepTables& tables, std::int32_t j, const std::int32_t* trigger,
                                             const double* resources, RefinedChoice* out,
                                             const std::int32_t* known_candidate, const double* known_payoff,
                                             const RefinementRecord& record) {
    // With few states a lane's two segments are loaded at once (LaneState).
    const bool both = tables.nz <= both_segments_states;
    const bool tau_is_two = tables.model->derived.utility == UtilityForm::TauTwo;
    if (tau_is_two && both)
        refine_with_payoff<true, true>(tables, j, trigger, resources, out, known_candidate,
                                       known_payoff, record);
    else if (tau_is_two)
        refine_with_payoff<true, false>(tables, j, trigger, resources, out, known_candidate,
                                        known_payoff, record);
    else if (both)
        refine_with_payoff<false, true>(tables, j, trigger, resources, out, known_candidate,
                                        known_payoff, record);
    else
        refine_with_payoff<false, false>(tables, j, trigger, resources, out, known_candidate,
                                         known_payoff, record);
}

}  // namespace growth::vfi_nolabor
