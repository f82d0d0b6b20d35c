#include "apps/vfi_labor/iterate_value_labor.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "apps/vfi_labor/candidate_payoffs.hpp"
#include "apps/vfi_labor/refine_batch.hpp"
#include "apps/vfi_labor/rise_certificate.hpp"
#include "apps/vfi_labor/tail_bound.hpp"
#include "apps/vfi_labor/sweep_end.hpp"
#include "apps/vfi_labor/sweep_expectations.hpp"
#include "common/loop_guard.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "labor/labor_choice.hpp"
#include "labor/refine_choice_labor.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

namespace {

// The search of one point keeps the literal order of events: grid candidates
// from the start index, each replacing the best only when strictly better; at
// the first one that does not, at most one refinement; then the remaining
// candidates. What differs is how the candidates are looked at: their payoffs
// come from the point's band of stored payoffs and their expectations from the
// per-sweep table, and a stretch of candidates whose bound (tail_bound.hpp) is
// not above the best is passed over, since no candidate in it could replace
// the best. A search whose start index lies far below its choice (the first
// shock state's starts at the first candidate) begins instead where a
// certificate (rise_certificate.hpp) shows that every candidate from the
// start up to there would have replaced the best in turn.

enum class Choice { None, Grid, Refined };

struct PointResult {
    double best = search_floor;
    std::int32_t best_l = 0;  // last grid candidate that replaced the best
    Choice choice = Choice::None;
    RefinedChoiceLabor refined{};
    bool deferred = false;  // refinement still to run; cannot change best_l
};

struct Context {
    const Model& model;
    const double* grid;
    std::int32_t nk;
    double span;  // grid(nk) - grid(1)
    CandidatePayoffs& candidates;
    const SweepExpectations& expectations;
    TrialMemory& memory;
    bool may_refine;
};

// Distance from the anchor beyond which a candidate the bound cannot pass over
// becomes the anchor, before it is solved (the tangent is closest near its
// anchor).
constexpr std::int32_t anchor_reach = 8;

// The point's anchor at candidate a: the one kept from its last search when it
// is there, else solved (and kept). False when candidate a leaves no positive
// consumption.
bool anchor_at(const Context& ctx, std::int32_t p, std::int32_t a, TailAnchor& anchor) {
    TailAnchor& kept = ctx.candidates.band[static_cast<std::size_t>(p)].anchor;
    if (kept.index != a) {
        TailAnchor fresh;
        if (!make_tail_anchor(ctx.model, ctx.candidates.condition[static_cast<std::size_t>(p)], a, fresh))
            return false;
        kept = fresh;
    }
    anchor = kept;
    return true;
}

// The point's Newton entry (rise_certificate.hpp), found when first asked for,
// with whether every candidate below it has positive consumption (it falls
// with k' at labor 0.01), so that passing over them passes over no end of the
// search, and the clipped anchor there, which the certificates of runs past it
// take.
std::int32_t newton_entry_of(const Context& ctx, std::int32_t p) {
    PointBand& band = ctx.candidates.band[static_cast<std::size_t>(p)];
    if (band.newton_entry == 0) {
        const LaborCondition& q = ctx.candidates.condition[static_cast<std::size_t>(p)];
        band.newton_entry = newton_entry(ctx.model, q);
        band.clipped_feasible =
            band.newton_entry > 1 && consumption_from_scale(ctx.model, q.output_scale, q.undepreciated, clipped_labor,
                                                            ctx.grid[band.newton_entry - 2]) > 0.0;
        TailAnchor& clipped = ctx.candidates.rise[static_cast<std::size_t>(p)].clipped_at_entry;
        if (band.newton_entry <= ctx.nk && !make_clipped_anchor(ctx.model, q, band.newton_entry, clipped))
            clipped = TailAnchor{};
    }
    return band.newton_entry;
}

// A search begins further up only where that passes over this many
// candidates at least (a certificate costs about as much as solving a few),
// and tries first two below the point's previous choice, which late sweeps
// repeat (the candidate just below a choice gains too little to certify).
constexpr std::int32_t least_rise = 32;
constexpr std::int32_t rise_backoff = 2;

// Whether candidates start..to of point p certainly rise; the anchor at `to`
// is kept, as the tail bound's is.
bool certified_rise(const Context& ctx, std::int32_t p, std::int32_t j, std::int32_t start, std::int32_t to) {
    PointBand& band = ctx.candidates.band[static_cast<std::size_t>(p)];
    RiseAnchors& anchors = ctx.candidates.rise[static_cast<std::size_t>(p)];
    TailAnchor& kept = anchors.rise;
    const LaborCondition& q = ctx.candidates.condition[static_cast<std::size_t>(p)];
    newton_entry_of(ctx, p);
    if (kept.index != to) {
        TailAnchor fresh;
        if (!make_tail_anchor(ctx.model, q, to, fresh)) return false;
        kept = fresh;
    }
    const SweepExpectations& e = ctx.expectations;
    const std::size_t row = static_cast<std::size_t>(j - 1) * ctx.nk;
    const RiseInputs inputs{e.discounted.data() + row, e.slope_prefix_min.data() + row, e.least_spacing, ctx.span};
    return rises_through(ctx.model, q, band.newton_entry, start, kept, anchors.clipped_at_entry, inputs);
}

// Where point p's search from `start` may begin: the highest candidate up to
// the previous choice less rise_backoff (up to the grid's end without one)
// that the certificate reaches, by bisection when that one fails; `start`
// when none is.
std::int32_t risen_start(const Context& ctx, std::int32_t p, std::int32_t j, std::int32_t start) {
    const std::int32_t hint = ctx.candidates.band[static_cast<std::size_t>(p)].rise_hint;
    std::int32_t hi = hint > 0 ? hint - rise_backoff : ctx.nk;
    if (hi - start < least_rise) return start;
    if (certified_rise(ctx, p, j, start, hi)) return hi;
    std::int32_t lo = start + least_rise;
    std::int32_t reached = start;
    --hi;
    while (lo <= hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (certified_rise(ctx, p, j, start, mid)) {
            reached = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return reached;
}

// Strict running maximum over the candidates from `from` on, up to the first
// without positive consumption. With stop_early it returns the first candidate
// that replaces the best, unapplied (0 if none). Below the point's Newton entry
// the candidates' payoffs are those of labor 0.01 (rise_certificate.hpp), far
// below the best labor's where the entry is far up: there the tests take the
// tangent of that payoff instead. Without stop_early, a run that keeps
// replacing the best leaps ahead as search_point's does.
template <bool stop_early>
std::int32_t running_max(const Context& ctx, std::int32_t p, std::int32_t j, std::int32_t from, double& best,
                         std::int32_t& best_l, BandOverflow& overflow) {
    const SweepExpectations& e = ctx.expectations;
    const std::size_t row = static_cast<std::size_t>(j - 1);
    const double* expected = e.discounted.data() + row * ctx.nk;
    const double* suffix = e.slope_suffix.data() + row * ctx.nk;
    const double* block = e.slope_block_max.data() + row * e.slope_blocks;
    const LaborCondition& q = ctx.candidates.condition[static_cast<std::size_t>(p)];
    const std::int32_t entry = std::max(newton_entry_of(ctx, p), from);
    const bool clipped_feasible = ctx.candidates.band[static_cast<std::size_t>(p)].clipped_feasible;
    TailAnchor clipped;  // below the entry
    TailAnchor anchor;   // from it on
    std::int32_t rising = 0;
    std::int32_t leap = 2 * least_rise;
    for (std::int32_t l = from; l <= ctx.nk;) {
        const std::int32_t b = (l - 1) / slope_block;
        const std::int32_t block_end = std::min((b + 1) * slope_block, ctx.nk);
        if (l < entry) {
            if (clipped_feasible) {
                if (clipped.index == 0 || l - clipped.index >= anchor_reach) {
                    if (!make_clipped_anchor(ctx.model, q, l, clipped)) return 0;
                }
                const std::int32_t last = entry - 1;
                if (tail_below(clipped, ctx.grid, l, last, expected[l - 1], suffix[l - 1], ctx.span, best)) {
                    l = entry;
                    rising = 0;
                    continue;
                }
                const std::int32_t end = std::min(block_end, last);
                if (l < end && tail_below(clipped, ctx.grid, l, end, expected[l - 1], block[b], ctx.span, best)) {
                    l = end + 1;
                    rising = 0;
                    continue;
                }
            }
        } else {
            if (anchor.index == 0 && !anchor_at(ctx, p, l, anchor)) return 0;
            if (tail_below(anchor, ctx.grid, l, ctx.nk, expected[l - 1], suffix[l - 1], ctx.span, best)) return 0;
            if (l < block_end &&
                tail_below(anchor, ctx.grid, l, block_end, expected[l - 1], block[b], ctx.span, best)) {
                l = block_end + 1;
                rising = 0;
                continue;
            }
            if (l - anchor.index >= anchor_reach) {
                if (!anchor_at(ctx, p, l, anchor)) return 0;
                continue;  // the tests again, with the tangent at l
            }
        }
        double payoff;
        if (!ctx.candidates.payoff(p, l, payoff, overflow)) return 0;
        const double val = payoff + expected[l - 1];
        if (val > best) {
            if constexpr (stop_early) return l;
            best = val;
            best_l = l;
            if (++rising >= least_rise) {
                rising = 0;
                const std::int32_t to = std::min(l + leap, ctx.nk);
                if (to - l >= least_rise && certified_rise(ctx, p, j, l, to)) {
                    ctx.candidates.focus(p, to);
                    l = to;
                    leap *= 2;
                    continue;
                }
                leap = std::max(leap / 2, least_rise);
            }
        } else {
            rising = 0;
        }
        ++l;
    }
    return 0;
}

RefinedChoiceLabor refine_now(const Context& ctx, const RefineRequest& request) {
    RefinedChoiceLabor r;
    refine_batch(ctx.model, &request, 1, &r, ctx.candidates, ctx.expectations, ctx.memory);
    return r;
}

PointResult search_point(const Context& ctx, std::int32_t i, std::int32_t j, std::int32_t start,
                         std::vector<RefineRequest>& pending, BandOverflow& overflow) {
    CandidatePayoffs& t = ctx.candidates;
    const std::int32_t p = t.point(i, j);
    const double* expected = ctx.expectations.discounted.data() + static_cast<std::size_t>(j - 1) * ctx.nk;
    start = risen_start(ctx, p, j, start);
    t.focus(p, start);

    PointResult r;
    if (!ctx.may_refine) {
        running_max<false>(ctx, p, j, start, r.best, r.best_l, overflow);
        if (r.best_l > 0) r.choice = Choice::Grid;
        return r;
    }
    std::int32_t l = start;
    double val = 0.0;
    double best = r.best;
    std::int32_t best_l = r.best_l;
    bool ended = true;  // no candidate failed to improve
    // A run that keeps improving tries to leap ahead every least_rise
    // candidates, by twice as far after each leap it made and half as far
    // (least_rise at the least) after each it could not.
    std::int32_t leap = 2 * least_rise;
    std::int32_t walked_from = l;
    while (l <= ctx.nk) {
        if (l - walked_from >= least_rise && best_l == l - 1) {
            const std::int32_t to = std::min(best_l + leap, ctx.nk);
            if (to - best_l >= least_rise && certified_rise(ctx, p, j, best_l, to)) {
                t.focus(p, to);
                l = to;
                leap *= 2;
            } else {
                leap = std::max(leap / 2, least_rise);
            }
            walked_from = l;
        }
        // The run of stored candidates from l, else the one candidate.
        std::int32_t count;
        const double* run = t.stored_run(p, l, count);
        double single;
        if (count == 0) {
            if (!t.payoff(p, l, single, overflow)) break;
            run = &single;
            count = 1;
        }
        std::int32_t k = 0;
        for (; k < count; ++k) {
            val = run[k] + expected[l - 1 + k];
            if (!(val > best)) break;
            best = val;
            best_l = l + k;
        }
        l += k;
        if (k < count) {
            ended = false;
            break;
        }
    }
    r.best = best;
    r.best_l = best_l;
    if (r.best_l > 0) r.choice = Choice::Grid;
    if (ended) return r;  // every candidate improved: no refinement

    const std::int32_t m = std::max(l - 1, 1);
    double start_value = val;
    if (m != l) {
        double payoff = 0.0;
        t.payoff(p, m, payoff, overflow);  // an earlier candidate of this search: kept
        start_value = payoff + expected[m - 1];
    }
    const RefineRequest request{p, j, l, start_value};
    const std::int32_t above = running_max<true>(ctx, p, j, l + 1, r.best, r.best_l, overflow);
    if (above == 0) {
        // No later candidate beats the grid best, so none can beat the best
        // after the refinement either: its result changes only this point's
        // choice, and it can run later with others.
        r.deferred = true;
        pending.push_back(request);
        return r;
    }
    const RefinedChoiceLabor q = refine_now(ctx, request);
    if (q.value > r.best) {
        r.best = q.value;
        r.refined = q;
        r.choice = Choice::Refined;
    }
    const std::int32_t last_grid = r.best_l;
    running_max<false>(ctx, p, j, above, r.best, r.best_l, overflow);
    if (r.best_l != last_grid) r.choice = Choice::Grid;
    return r;
}

// Labor of the grid candidate a point chose; late sweeps choose the same one
// again and again, so the last one is kept per point.
struct GridLaborMemory {
    std::vector<std::int32_t> index;
    std::vector<double> labor;
};

double grid_labor(const Model& model, GridLaborMemory& memory, const CandidatePayoffs& t, std::int32_t p,
                  std::int32_t l) {
    if (memory.index[p] != l) {
        memory.index[p] = l;
        memory.labor[p] = solve_labor(model, model.grid.points[static_cast<std::size_t>(l - 1)], t.condition[p]);
    }
    return memory.labor[p];
}

// Capital points per group of sweep_capital_points.
constexpr std::int32_t points_per_group = 4;

// What a group's searches keep until the group's deferred refinements are
// done; one per thread.
struct GroupScratch {
    std::vector<PointResult> results;
    std::vector<RefineRequest> pending;
    std::vector<RefinedChoiceLabor> refined;
    BandOverflow overflow;

    explicit GroupScratch(std::int32_t nz) : results(static_cast<std::size_t>(points_per_group) * nz) {
        pending.reserve(results.size());
        refined.reserve(results.size());
    }
};

// The scratches of the pieces that run at one time: a piece takes one for its
// group and gives it back when it ends, so there are never more than threads,
// and each keeps its buffers' capacity from group to group.
class ScratchPool {
public:
    explicit ScratchPool(std::int32_t nz) : nz_(nz) {}

    class Lease {
    public:
        Lease(ScratchPool& pool, std::unique_ptr<GroupScratch> scratch) : pool_(pool), scratch_(std::move(scratch)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.give_back(std::move(scratch_)); }
        GroupScratch& operator*() const { return *scratch_; }

    private:
        ScratchPool& pool_;
        std::unique_ptr<GroupScratch> scratch_;
    };

    Lease take() {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<GroupScratch> s = std::move(free_.back());
                free_.pop_back();
                return Lease(*this, std::move(s));
            }
            // Room for every scratch there is, so that giving one back
            // cannot fail.
            free_.reserve(++made_);
        }
        return Lease(*this, std::make_unique<GroupScratch>(nz_));
    }

private:
    // Called from a Lease's destructor: free_ has room (take).
    void give_back(std::unique_ptr<GroupScratch> s) noexcept {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(s));
    }

    std::int32_t nz_;
    std::size_t made_ = 0;
    std::mutex mutex_;
    std::vector<std::unique_ptr<GroupScratch>> free_;
};

// Capital points first..last of a sweep: the searches of each point's shock
// states in order (the carry-over index links them), then the deferred
// refinements of all of them together, so that enough run side by side.
// Points do not depend on one another: how they are grouped changes nothing.
void sweep_capital_points(const Context& ctx, std::int32_t first, std::int32_t last, GridLaborMemory& labor_memory,
                          Table& new_value, Table& new_capital, Table& new_labor, GroupScratch& scratch) {
    const std::int32_t nz = ctx.expectations.nz;
    const CandidatePayoffs& t = ctx.candidates;
    std::vector<PointResult>& results = scratch.results;
    std::vector<RefineRequest>& pending = scratch.pending;
    std::vector<RefinedChoiceLabor>& refined = scratch.refined;
    pending.clear();
    for (std::int32_t i = first; i <= last; ++i) {
        std::int32_t carry = 1;
        for (std::int32_t j = 1; j <= nz; ++j) {
            const std::int32_t start = j == 1 ? 1 : carry;
            PointResult& r = results[static_cast<std::size_t>(t.point(i, j) - t.point(first, 1))];
            r = search_point(ctx, i, j, start, pending, scratch.overflow);
            ctx.candidates.band[static_cast<std::size_t>(t.point(i, j))].rise_hint = r.best_l;
            if (r.best_l > 0) carry = r.best_l;
        }
    }

    refined.resize(pending.size());
    refine_batch(ctx.model, pending.data(), static_cast<std::int32_t>(pending.size()), refined.data(), ctx.candidates,
                 ctx.expectations, ctx.memory);
    std::size_t next = 0;
    for (std::int32_t i = first; i <= last; ++i) {
        for (std::int32_t j = 1; j <= nz; ++j) {
            const std::int32_t p = t.point(i, j);
            PointResult& r = results[static_cast<std::size_t>(p - t.point(first, 1))];
            if (r.deferred) {
                const RefinedChoiceLabor& q = refined[next++];
                if (q.value > r.best) {
                    r.best = q.value;
                    r.refined = q;
                    r.choice = Choice::Refined;
                }
            }
            new_value(i, j) = r.best;
            if (r.choice == Choice::Grid) {
                new_capital(i, j) = ctx.grid[r.best_l - 1];
                new_labor(i, j) = grid_labor(ctx.model, labor_memory, t, p, r.best_l);
            } else if (r.choice == Choice::Refined) {
                new_capital(i, j) = r.refined.k_next;
                new_labor(i, j) = r.refined.labor;
            }
        }
    }
}

}  // namespace

void iterate_value_labor(const Model& model, const SolverSettings& settings, TextSink& console, Table& value,
                         Table& g_k, Table& g_c, Table& g_l) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::int32_t nz = model.calibration.nz;
    Table new_value = make_table(nk, nz);
    Table new_capital = make_table(nk, nz);
    Table new_labor = make_table(nk, nz);

    CandidatePayoffs candidates = make_candidate_payoffs(model);
    SweepExpectations expectations = make_sweep_expectations(model);
    TrialMemory trial_memory = make_trial_memory(nk * nz);
    GridLaborMemory labor_memory{std::vector<std::int32_t>(static_cast<std::size_t>(nk) * nz, 0),
                                 std::vector<double>(static_cast<std::size_t>(nk) * nz, 0.0)};
    ChangeParts change_parts = make_change_parts(new_value.data.size());
    const std::int32_t groups = (nk + points_per_group - 1) / points_per_group;
    SweepChange last_change{};

    // Each sweep is two for_each_piece calls: the searches of the groups of
    // capital points, then the measuring of the change and the taking over
    // of the new tables together with the next sweep's expectations (formed
    // from the new values, which is what the value table then holds). The
    // record and the test that ends the iteration run on the calling thread
    // between sweeps. A point's searches, refinements and memories belong to
    // that point alone, so which thread runs a group changes no bit; groups go
    // to the threads as they come free, so that a thread the system holds back
    // (or a stretch of the grid whose refinements cost more) does not hold back
    // the others. A piece that fails ends its call, whose failure leaves the
    // iteration.
    LoopGuard guard("value iteration", settings, model.calibration.tolerance);
    ScratchPool scratches(nz);
    const std::size_t change_pieces = change_parts.value.size();
    const std::size_t expectation_count = expectation_pieces(expectations);
    fill_sweep_expectations(model, expectations, value);
    for (std::int32_t sweep = 1;; ++sweep) {
        const Context ctx{model,        grid,         nk, grid[nk - 1] - grid[0], candidates, expectations,
                          trial_memory, sweep >= 2 && nk > refine_min_points};
        for_each_piece(static_cast<std::size_t>(groups), [&](std::size_t g) {
            const std::int32_t first = 1 + static_cast<std::int32_t>(g) * points_per_group;
            const ScratchPool::Lease scratch = scratches.take();
            sweep_capital_points(ctx, first, std::min(first + points_per_group - 1, nk), labor_memory, new_value,
                                 new_capital, new_labor, *scratch);
        });
        // The expectations' pieces first: they are the longest.
        for_each_piece(expectation_count + change_pieces, [&](std::size_t p) {
            if (p < expectation_count)
                fill_expectation_piece(model, expectations, new_value, p);
            else
                take_sweep_piece(change_parts, new_value, value, new_labor, g_l, new_capital, g_k,
                                 p - expectation_count);
        });
        last_change = combine_change(change_parts);
        if (report_sweep(model, console, sweep, last_change)) {
            guard.converged(sweep, last_change.sup_norm);
            break;
        }
        guard.after_iteration(sweep, last_change.sup_norm, {&value, &g_l, &g_k});
    }
    finish_value_labor(model, console, last_change.sup_norm, g_c, g_k, g_l);
}

}  // namespace growth::vfi_labor
