#include "apps/vfi_labor/candidate_payoffs.hpp"

#include <algorithm>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {

namespace {

// A start index this far below the band's is reached by solving the
// candidates in between; farther, the band starts again there.
constexpr std::int32_t prepend_limit = 64;
// Candidates below the start index a band keeps besides those of the start's
// own chunk: none; a start index that moves back by a few finds them solved
// again (prepend_limit), which costs less than keeping them at every point.
constexpr std::int32_t trim_slack = 0;
// The most candidates a band whose start index moved keeps.
constexpr std::int32_t short_band = 16;

// Payoffs of candidates from, from+1, ..., from+count-1, each solved as the
// literal search solves it, into out[0..) until the first candidate without
// positive consumption; returns that candidate, or 0 if none of them. Labor is
// solved for groups of candidates side by side.
std::int32_t solve_payoffs(const Model& model, const LaborCondition& q, std::int32_t from, std::int32_t count,
                           double* out) {
    const double* grid = model.grid.points.data();
    const LaborCondition* conditions[labor_lanes];
    for (const LaborCondition*& c : conditions) c = &q;
    for (std::int32_t l = from; l < from + count; l += labor_lanes) {
        const std::int32_t n = std::min(labor_lanes, from + count - l);
        double labor[labor_lanes];
        solve_labor_many(model, grid + (l - 1), conditions, n, labor);
        for (std::int32_t r = 0; r < n; ++r) {
            const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, labor[r], grid[l - 1 + r]);
            if (!(c > 0.0)) return l + r;
            out[l - from + r] = period_payoff_labor(model, c, labor[r]);
        }
    }
    return 0;
}

// The first candidate of the chunk that holds candidate l.
std::int32_t chunk_start(std::int32_t l) {
    return l - (l - 1) % chunk_candidates;
}

}  // namespace

double* ChunkPool::take() {
    if (!spare_.empty()) {
        double* chunk = spare_.back();
        spare_.pop_back();
        return chunk;
    }
    if (used_in_last_ == slab_chunks) {
        slabs_.emplace_back(new double[static_cast<std::size_t>(slab_chunks) * chunk_candidates]);
        used_in_last_ = 0;
    }
    return slabs_.back().get() + static_cast<std::size_t>(used_in_last_++) * chunk_candidates;
}

void CandidatePayoffs::restart(std::int32_t p, std::int32_t start) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    ChunkPool& chunks = pool_of(p);
    for (double* c : b.chunks) chunks.give(c);
    b.chunks.clear();
    b.base = chunk_start(start);
    b.lo = start;
    b.end = start;
    b.infeasible = 0;
}

double& CandidatePayoffs::slot(std::int32_t p, std::int32_t l) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    const std::size_t c = static_cast<std::size_t>((l - b.base) / chunk_candidates);
    while (b.chunks.size() <= c) b.chunks.push_back(pool_of(p).take());
    return b.chunks[c][(l - b.base) % chunk_candidates];
}

void CandidatePayoffs::focus(std::int32_t p, std::int32_t start) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    b.settled = start == b.last_start;
    b.last_start = start;
    if (start < b.lo) {
        if (b.lo - start > prepend_limit || b.lo == b.end) {
            restart(p, start);
            return;
        }
        double front[prepend_limit];
        const std::int32_t old_lo = b.lo;
        const std::int32_t stop = solve_payoffs(*model, condition[static_cast<std::size_t>(p)], start,
                                                old_lo - start, front);
        if (stop != 0) restart(p, start);
        while (start < b.base) {
            b.chunks.insert(b.chunks.begin(), pool_of(p).take());
            b.base -= chunk_candidates;
        }
        const std::int32_t last = stop != 0 ? stop : old_lo;
        for (std::int32_t l = start; l < last; ++l) slot(p, l) = front[l - start];
        b.lo = start;
        if (stop != 0) {
            b.end = stop;
            b.infeasible = stop;
        }
        return;
    }
    // Beyond what the band knows: nothing of it is of use.
    if ((b.infeasible != 0 && start > b.infeasible) || (b.infeasible == 0 && start > b.end)) {
        restart(p, start);
        return;
    }
    // Whole chunks well below the start go back to the pool.
    while (start - trim_slack - b.base >= chunk_candidates && b.chunks.size() > 1) {
        pool_of(p).give(b.chunks.front());
        b.chunks.erase(b.chunks.begin());
        b.base += chunk_candidates;
    }
    b.lo = std::max(b.lo, b.base);
    b.end = std::max(b.end, b.lo);
}

bool CandidatePayoffs::payoff_beyond(std::int32_t p, std::int32_t l, double& out, BandOverflow& overflow) {
    if (l < band[static_cast<std::size_t>(p)].lo) focus(p, l);
    PointBand& b = band[static_cast<std::size_t>(p)];
    if (b.infeasible == 0 && l >= b.end) {
        if (b.settled || b.end - b.lo < short_band) {
            extend(p, l);
        } else {
            return overflow_payoff(p, l, out, overflow);
        }
    }
    if (b.infeasible != 0 && l >= b.infeasible) return false;
    const std::int32_t offset = l - b.base;
    out = b.chunks[static_cast<std::size_t>(offset / chunk_candidates)][offset % chunk_candidates];
    return true;
}

bool CandidatePayoffs::overflow_payoff(std::int32_t p, std::int32_t l, double& out, BandOverflow& overflow) {
    const PointBand& b = band[static_cast<std::size_t>(p)];
    // What the overflow holds stays right for as long as it starts at the
    // band's end: payoffs depend on the point and the candidate alone.
    if (overflow.point != p || overflow.lo != b.end) {
        overflow.point = p;
        overflow.lo = b.end;
        overflow.infeasible = 0;
        overflow.payoff.clear();
    }
    const LaborCondition& q = condition[static_cast<std::size_t>(p)];
    while (overflow.infeasible == 0 && l >= overflow.lo + static_cast<std::int32_t>(overflow.payoff.size())) {
        const std::int32_t from = overflow.lo + static_cast<std::int32_t>(overflow.payoff.size());
        if (from > nk) {
            overflow.infeasible = nk + 1;
            break;
        }
        const std::int32_t n = std::min(labor_lanes, nk - from + 1);
        double payoffs[labor_lanes];
        const std::int32_t stop = solve_payoffs(*model, q, from, n, payoffs);
        const std::int32_t last = stop != 0 ? stop : from + n;
        overflow.payoff.insert(overflow.payoff.end(), payoffs, payoffs + (last - from));
        if (stop != 0) overflow.infeasible = stop;
    }
    if (overflow.infeasible != 0 && l >= overflow.infeasible) return false;
    out = overflow.payoff[static_cast<std::size_t>(l - overflow.lo)];
    return true;
}

void CandidatePayoffs::extend(std::int32_t p, std::int32_t l) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    // At least a group of candidates at a time: the search usually asks for
    // the next few too.
    const std::int32_t count = std::min(nk - b.end + 1, std::max(l - b.end + 1, labor_lanes));
    const LaborCondition& q = condition[static_cast<std::size_t>(p)];
    for (std::int32_t from = b.end; from < b.end + count && b.infeasible == 0; from += labor_lanes) {
        double payoffs[labor_lanes];
        const std::int32_t n = std::min(labor_lanes, b.end + count - from);
        const std::int32_t stop = solve_payoffs(*model, q, from, n, payoffs);
        const std::int32_t last = stop != 0 ? stop : from + n;
        for (std::int32_t m = from; m < last; ++m) slot(p, m) = payoffs[m - from];
        if (stop != 0) b.infeasible = stop;
    }
    b.end = b.infeasible != 0 ? b.infeasible : b.end + count;
    if (b.infeasible == 0 && b.end > nk) b.infeasible = nk + 1;
}

std::size_t CandidatePayoffs::stored() const {
    std::size_t n = 0;
    for (const PointBand& b : band) n += static_cast<std::size_t>(b.end - b.lo);
    return n;
}

std::size_t CandidatePayoffs::room() const {
    std::size_t n = 0;
    for (const ChunkPool& c : pool) n += c.chunks();
    return n * chunk_candidates;
}

CandidatePayoffs make_candidate_payoffs(const Model& model) {
    const double* grid = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const std::int32_t nz = model.calibration.nz;
    CandidatePayoffs t;
    t.model = &model;
    t.grid = grid;
    t.nk = nk;
    t.nz = nz;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    t.condition.resize(points);
    t.band.resize(points);
    t.rise.resize(points);
    t.pool.resize(static_cast<std::size_t>(nk));
    SOLVER_OMP(omp parallel for schedule(static))
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            t.condition[static_cast<std::size_t>(t.point(i, j))] = labor_condition(model, grid[i - 1], z[j - 1]);
    return t;
}

}  // namespace growth::vfi_labor
