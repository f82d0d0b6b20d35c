#include "apps/egm_labor/bellman_step_labor.hpp"

#include <algorithm>
#include <cmath>

#include "apps/egm_labor/continuation_blocks.hpp"
#include "apps/egm_labor/expected_value.hpp"
#include "apps/egm_labor/payoff_ceiling.hpp"
#include "apps/egm_labor/state_candidates.hpp"
#include "common/free_form.hpp"
#include "common/largest_change.hpp"
#include "common/model.hpp"
#include "common/parallel_loops.hpp"
#include "common/real_power.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"
#include "labor/refine_choice_labor.hpp"

namespace growth::egm_labor {

namespace {

// Capital points of a piece of the scan: each point's 41 states cost some
// tenths of a millisecond at nk = 10,000, and neighbouring points' records lie
// side by side.
constexpr std::size_t scan_points_per_piece = 4;

// The choice a state ends with: the last strict improvement of the scan, or the
// refinement if it was adopted after that.
struct StateChoice {
    double value = search_floor;
    double capital;
    double labor = 0.0;
};

// Steps 5 to 9 after all states: the changes, the tables, consumption, the report.
void finish_step(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                 double& sup_norm, const Table& new_value, const Table& new_capital, const Table& new_labor) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    sup_norm = largest_change_from_first_cell(new_value, value);
    const double labor_change = largest_change_from_first_cell(new_labor, g_l);
    value.data = new_value.data;
    g_l.data = new_labor.data;
    g_k.data = new_capital.data;
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = points[i - 1];
        for (std::int32_t j = 1; j <= value.nz; ++j) {
            g_c(i, j) = model.derived.one_minus_delta * k +
                        real_power(g_l(i, j), model.derived.one_minus_alpha) * real_power(k, model.calibration.alpha) *
                            std::exp(z[j - 1]) -
                        g_k(i, j);
        }
    }
    blank_record(console);
    write_free_form(console, {"sup_norm ", sup_norm, "labor_change", labor_change});
}

// finish_step with every table loop split over threads (for_each_piece): the
// changes from pieces of cells (largest_change.hpp), combined on the calling
// thread, then the copies and the consumption cell by cell. The changes are
// taken before the copies overwrite the tables.
void finish_step_parallel(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                          double& sup_norm, const Table& new_value, const Table& new_capital, const Table& new_labor) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const std::size_t cells = value.data.size();
    const std::size_t pieces = piece_count(cells, cells_per_piece);
    std::vector<double> value_parts(pieces);
    std::vector<double> labor_parts(pieces);
    for_each_piece(pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(cells, cells_per_piece, p);
        value_parts[p] = largest_change_part_passing_nan(new_value, value, r.begin, r.end);
        labor_parts[p] = largest_change_part_passing_nan(new_labor, g_l, r.begin, r.end);
    });
    sup_norm = combine_largest_change_from_first_cell(new_value, value, value_parts);
    const double labor_change = combine_largest_change_from_first_cell(new_labor, g_l, labor_parts);
    for_each_piece(pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(cells, cells_per_piece, p);
        for_each_column_piece(nk, r.begin, r.end, [&](std::int32_t j, std::int32_t first, std::int32_t last) {
            const double e = std::exp(z[j - 1]);
            const double* nv = new_value.column(j).data();
            const double* nl = new_labor.column(j).data();
            const double* nc = new_capital.column(j).data();
            double* v = value.column(j).data();
            double* l = g_l.column(j).data();
            double* kk = g_k.column(j).data();
            double* c = g_c.column(j).data();
            for (std::int32_t i = first; i < last; ++i) {
                const double k = points[i];
                v[i] = nv[i];
                l[i] = nl[i];
                kk[i] = nc[i];
                c[i] = model.derived.one_minus_delta * k +
                       real_power(l[i], model.derived.one_minus_alpha) * real_power(k, model.calibration.alpha) * e -
                       kk[i];
            }
        });
    });
    blank_record(console);
    write_free_form(console, {"sup_norm ", sup_norm, "labor_change", labor_change});
}

// Passes over the blocks of candidates from m on that cannot beat the best
// value: returns the candidate to scan next (m when its block may hold a better
// one), or 0 when no later candidate can.
std::int32_t next_after_blocks(std::int32_t m, std::int32_t j, const PayoffCeiling& ceiling, double best, double beta,
                               const ContinuationBlocks& blocks, const double* points, std::int32_t nk) {
    while (m <= nk && (m - 1) % fine_block == 0) {
        if ((m - 1) % coarse_block == 0) {
            const std::int32_t b = (m - 1) / coarse_block;
            const std::int32_t end = std::min(nk, (b + 1) * coarse_block);
            if (!(ceiling.over(points[m - 1], points[nk - 1]) + beta * blocks.tail(j, b) > best)) return 0;
            if (!(ceiling.over(points[m - 1], points[end - 1]) + beta * blocks.coarse(j, b) > best)) {
                m = end + 1;
                continue;
            }
        }
        const std::int32_t b = (m - 1) / fine_block;
        const std::int32_t end = std::min(nk, (b + 1) * fine_block);
        if (ceiling.over(points[m - 1], points[end - 1]) + beta * blocks.fine(j, b) > best) return m;
        m = end + 1;
    }
    return m <= nk ? m : 0;
}

// The states of one capital point, shock states in order. `carry` is the
// carry-over index: set at every strict improvement, read as the first
// candidate of every state after the first. The scan of state 1 starts at
// index 1 and sets it at its first improvement, so a capital point depends on
// the one before only when its first state never improves on -1e8. A carry of
// 0 on entry stands for the previous point's, not known yet: the scan returns
// false, with the point unfinished, if it turns out to need it.
//
// The scan gives the literal one's result without computing every candidate.
// Up to its first decline it knows from the state's record
// (bellman_candidates.hpp), where there is one, that a stretch of candidates
// improves in turn, and computes the last of them alone. Once no refinement can
// follow, a candidate matters only if it beats the best value strictly; one
// whose payoff bound (payoff_ceiling.hpp) plus its continuation value does not
// is passed over, and so is a whole block of candidates when the bound plus the
// block's largest continuation does not; when that holds of every later block
// the scan ends. The scan ends at the first candidate with non-positive
// consumption, so candidates passed over are computed after all when a later
// one improves, and an infeasible one among them ends the scan there.
bool scan_capital_point(const Model& model, std::int32_t i, std::int32_t& carry, const Table& value,
                        const Table& expected, const ContinuationBlocks& blocks, BellmanCandidates& candidates,
                        Table& new_value, Table& new_capital, Table& new_labor) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const double k = points[i - 1];
    const double beta = model.calibration.beta;
    const bool refines = nk > refine_min_points;
    for (std::int32_t j = 1; j <= value.nz; ++j) {
        const double zj = z[j - 1];
        if (j > 1 && carry == 0) return false;
        const std::int32_t first = (j == 1) ? 1 : carry;
        AscentRecord& record = candidates.states[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk) +
                                                 static_cast<std::size_t>(i - 1)];
        const bool recorded = record.first != 0;
        AscentRecorder recorder;
        const double* ev = expected.column(j).data();
        StateCandidates source(model, k, zj);

        StateChoice best;
        best.capital = points[0];
        std::int32_t best_grid = 0;  // grid index of the choice, 0 when it is the refinement
        bool refine_pending = refines;
        PayoffCeiling ceiling;
        std::int32_t passed_over = 0;  // first candidate passed over since the last check, 0 if none
        bool declined = false;         // a candidate has not improved
        for (std::int32_t m = first; m <= nk; ++m) {
            if (!declined && recorded && best_grid == m - 1) {
                const std::int32_t rise = certain_rise(record, m, ev, beta);
                if (rise >= m) {
                    // Each of m .. rise improves on the one before: the last is the best so far.
                    const CandidateOutcome c = source.at(rise);
                    if (c.interior) ceiling.add(points[rise - 1], c.payoff);
                    best.value = c.payoff + beta * ev[rise - 1];
                    best_grid = rise;
                    carry = rise;
                    m = rise;
                    continue;
                }
            }
            if (!refine_pending && ceiling.known()) {
                const std::int32_t next = next_after_blocks(m, j, ceiling, best.value, beta, blocks, points, nk);
                if (next == 0) break;
                if (next > m && passed_over == 0) passed_over = m;
                m = next;
            }
            const double continuation = beta * ev[m - 1];
            if (!refine_pending && ceiling.known() && !(ceiling.at(points[m - 1]) + continuation > best.value)) {
                if (passed_over == 0) passed_over = m;
                continue;
            }
            // Until the first decline the scan evaluates every candidate in turn.
            const CandidateOutcome c = declined ? source.at(m) : source.in_run(m);
            if (!c.feasible) break;
            if (!declined && !recorded) recorder.add(m, c.payoff);
            if (c.interior) ceiling.add(points[m - 1], c.payoff);
            const double v = c.payoff + continuation;
            if (v > best.value) {
                if (passed_over != 0) {
                    bool reached = true;
                    for (std::int32_t q = passed_over; q < m && reached; ++q) reached = source.at(q).feasible;
                    passed_over = 0;
                    if (!reached) break;
                }
                best.value = v;
                best_grid = m;
                carry = m;
            } else {
                declined = true;
                if (refine_pending) {
                    const RefinedChoiceLabor r = refine_choice_labor(model, m, j, k, value);
                    refine_pending = false;
                    if (best.value < r.value) {
                        best.value = r.value;
                        best.capital = r.k_next;
                        best.labor = r.labor;
                        best_grid = 0;
                    }
                }
            }
        }
        if (!recorded) recorder.keep(candidates, record);
        if (best_grid > 0) {
            // The labor the scan solved at this candidate, solved again.
            best.capital = points[best_grid - 1];
            best.labor = solve_labor(model, best.capital, k, zj);
        }
        new_value(i, j) = best.value;
        new_capital(i, j) = best.capital;
        new_labor(i, j) = best.labor;
    }
    return true;
}

}  // namespace

void bellman_step_labor(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                        double& sup_norm, BellmanCandidates& candidates) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = value.nz;
    Table new_value = make_table(nk, nz);
    Table new_capital = make_table(nk, nz);
    Table new_labor = make_table(nk, nz);
    // sum over s of P(j, s) * value(m, s) for every candidate m and state j.
    Table expected = make_table(nk, nz);
    const std::size_t row_pieces = piece_count(static_cast<std::size_t>(nk), rows_per_piece);
    for_each_piece(row_pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(static_cast<std::size_t>(nk), rows_per_piece, p);
        expected_value_rows(value, transition, expected, static_cast<std::int32_t>(r.begin),
                            static_cast<std::int32_t>(r.end));
    });
    bind_bellman_candidates(candidates, points, nk, z);
    ContinuationBlocks blocks = make_continuation_blocks(nk, nz);
    for_each_piece(static_cast<std::size_t>(nz), [&](std::size_t c) {
        fill_continuation_blocks(blocks, expected, static_cast<std::int32_t>(c) + 1);
    });

#ifdef SOLVER_OPENMP
    // Each capital point on its own, in pieces of a few points; the rare point
    // that needs the carry-over of the one before is scanned again afterwards,
    // in order, with it. A scan that runs out of memory for new candidates'
    // payoffs ends the call (for_each_piece).
    std::vector<std::int32_t> carry_out(static_cast<std::size_t>(nk), 0);
    std::vector<char> finished(static_cast<std::size_t>(nk), 0);
    const std::size_t point_pieces = piece_count(static_cast<std::size_t>(nk), scan_points_per_piece);
    for_each_piece(point_pieces, [&](std::size_t p) {
        const PieceRange r = piece_range(static_cast<std::size_t>(nk), scan_points_per_piece, p);
        for (std::size_t q = r.begin; q < r.end; ++q) {
            const auto i = static_cast<std::int32_t>(q) + 1;
            std::int32_t carry = 0;
            finished[q] = scan_capital_point(model, i, carry, value, expected, blocks, candidates, new_value,
                                             new_capital, new_labor);
            carry_out[q] = carry;
        }
    });
    for (std::int32_t i = 1; i <= nk; ++i) {
        if (finished[i - 1]) continue;
        std::int32_t carry = (i == 1) ? 1 : carry_out[i - 2];
        scan_capital_point(model, i, carry, value, expected, blocks, candidates, new_value, new_capital, new_labor);
        carry_out[i - 1] = carry;
    }
#else
    std::int32_t carry = 1;
    for (std::int32_t i = 1; i <= nk; ++i)
        scan_capital_point(model, i, carry, value, expected, blocks, candidates, new_value, new_capital, new_labor);
#endif

    finish_step_parallel(model, console, value, g_k, g_c, g_l, sup_norm, new_value, new_capital, new_labor);
}

void bellman_step_labor_literal(const Model& model, TextSink& console, Table& value, Table& g_k, Table& g_c, Table& g_l,
                                double& sup_norm) {
    const double* points = model.grid.points.data();
    const std::int32_t nk = model.nk();
    const std::vector<double>& z = model.chain.z;
    const Matrix& transition = model.chain.transition;
    const std::int32_t nz = value.nz;
    Table new_value = make_table(nk, nz);
    Table new_capital = make_table(nk, nz, points[0]);
    Table new_labor = make_table(nk, nz, 0.0);

    std::int32_t carry = 1;
    for (std::int32_t i = 1; i <= nk; ++i) {
        const double k = points[i - 1];
        for (std::int32_t j = 1; j <= nz; ++j) {
            const double zj = z[j - 1];
            const std::int32_t first = (j == 1) ? 1 : carry;
            double best = search_floor;
            bool refine_pending = true;
            for (std::int32_t m = first; m <= nk; ++m) {
                const double k_next = points[m - 1];
                const double l = solve_labor(model, k_next, k, zj);
                const double c =
                    std::pow(l, model.derived.one_minus_alpha) * (std::exp(zj) * std::pow(k, model.calibration.alpha)) +
                    model.derived.one_minus_delta * k - k_next;
                if (!(c > 0.0)) break;
                const double utility = period_payoff_labor(model, c, l);
                double sum = 0.0;
                for (std::int32_t s = 1; s <= nz; ++s) sum = sum + transition(j, s) * value(m, s);
                const double v = utility + model.calibration.beta * sum;
                if (v > best) {
                    best = v;
                    new_labor(i, j) = l;
                    carry = m;
                    new_capital(i, j) = k_next;
                } else if (refine_pending && nk > refine_min_points) {
                    const RefinedChoiceLabor r = refine_choice_labor(model, m, j, k, value);
                    refine_pending = false;
                    if (best < r.value) {
                        best = r.value;
                        new_labor(i, j) = r.labor;
                        new_capital(i, j) = r.k_next;
                    }
                }
            }
            new_value(i, j) = best;
        }
    }

    finish_step(model, console, value, g_k, g_c, g_l, sup_norm, new_value, new_capital, new_labor);
}

}  // namespace growth::egm_labor
