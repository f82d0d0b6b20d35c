#include "apps/vfi_labor/candidate_payoffs.hpp"

#include <algorithm>

#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "labor/period_payoff.hpp"

namespace growth::vfi_labor {

namespace {

// A start index this far below the band's is reached by solving the
// candidates in between; farther, the band starts again there.
constexpr std::int32_t prepend_limit = 64;
// Candidates below the start index kept before the band lets them go: a start
// index moves back and forth by a few while the iteration settles.
constexpr std::int32_t trim_slack = 32;

// Payoffs of candidates from, from+1, ... (at most `count`, each solved as the
// literal search solves it) appended to `out` until the first candidate
// without positive consumption; returns that candidate, or 0 if none of them.
// Labor is solved for groups of candidates side by side.
std::int32_t append_payoffs(const Model& model, const LaborCondition& q, const double* grid, std::int32_t from,
                            std::int32_t count, std::vector<double>& out) {
    const LaborCondition* conditions[labor_lanes];
    for (const LaborCondition*& c : conditions) c = &q;
    for (std::int32_t l = from; l < from + count; l += labor_lanes) {
        const std::int32_t n = std::min(labor_lanes, from + count - l);
        double labor[labor_lanes];
        solve_labor_many(model, grid + (l - 1), conditions, n, labor);
        for (std::int32_t r = 0; r < n; ++r) {
            const double c = consumption_from_scale(model, q.output_scale, q.undepreciated, labor[r], grid[l - 1 + r]);
            if (!(c > 0.0)) return l + r;
            out.push_back(period_payoff_labor(model, c, labor[r]));
        }
    }
    return 0;
}

void restart(PointBand& b, std::int32_t start) {
    b.lo = start;
    b.infeasible = 0;
    b.payoff.clear();
    if (b.payoff.capacity() > 4 * static_cast<std::size_t>(labor_lanes)) b.payoff.shrink_to_fit();
}

}  // namespace

void CandidatePayoffs::focus(std::int32_t p, std::int32_t start) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    const std::int32_t end = b.lo + static_cast<std::int32_t>(b.payoff.size());
    if (start < b.lo) {
        if (b.lo - start > prepend_limit || (b.payoff.empty() && b.infeasible == 0)) {
            restart(b, start);
            return;
        }
        std::vector<double> front;
        front.reserve(static_cast<std::size_t>(b.lo - start) + b.payoff.size());
        const std::int32_t stop = append_payoffs(*model, condition[static_cast<std::size_t>(p)], grid, start,
                                                 b.lo - start, front);
        if (stop != 0) {
            b.infeasible = stop;
        } else {
            front.insert(front.end(), b.payoff.begin(), b.payoff.end());
        }
        b.payoff.swap(front);
        b.lo = start;
        return;
    }
    // Beyond what the band knows: nothing of it is of use.
    if ((b.infeasible != 0 && start > b.infeasible) || (b.infeasible == 0 && start > end)) {
        restart(b, start);
        return;
    }
    if (start - b.lo > trim_slack) {
        const std::int32_t drop = std::min(start, end) - b.lo;
        b.payoff.erase(b.payoff.begin(), b.payoff.begin() + drop);
        b.lo += drop;
    }
}

bool CandidatePayoffs::payoff_beyond(std::int32_t p, std::int32_t l, double& out) {
    if (l < band[static_cast<std::size_t>(p)].lo) focus(p, l);
    PointBand& b = band[static_cast<std::size_t>(p)];
    if (b.infeasible == 0) extend(p, l);
    if (b.infeasible != 0 && l >= b.infeasible) return false;
    out = b.payoff[static_cast<std::size_t>(l - b.lo)];
    return true;
}

void CandidatePayoffs::extend(std::int32_t p, std::int32_t l) {
    PointBand& b = band[static_cast<std::size_t>(p)];
    const std::int32_t end = b.lo + static_cast<std::int32_t>(b.payoff.size());
    // At least a group of candidates at a time: the search usually asks for
    // the next few too.
    const std::int32_t count = std::min(nk - end + 1, std::max(l - end + 1, labor_lanes));
    b.infeasible = append_payoffs(*model, condition[static_cast<std::size_t>(p)], grid, end, count, b.payoff);
    if (b.infeasible == 0 && end + count > nk) b.infeasible = nk + 1;
}

std::size_t CandidatePayoffs::stored() const {
    std::size_t n = 0;
    for (const PointBand& b : band) n += b.payoff.size();
    return n;
}

CandidatePayoffs make_candidate_payoffs(const Model& model, const double* grid, std::int32_t nk,
                                        const std::vector<double>& z) {
    const std::int32_t nz = model.calibration.nz;
    CandidatePayoffs t;
    t.model = &model;
    t.grid = grid;
    t.nk = nk;
    t.nz = nz;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz);
    t.condition.resize(points);
    t.band.resize(points);
    SOLVER_OMP(omp parallel for schedule(static))
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= nz; ++j)
            t.condition[static_cast<std::size_t>(t.point(i, j))] = labor_condition(model, grid[i - 1], z[j - 1]);
    return t;
}

}  // namespace growth::vfi_labor
