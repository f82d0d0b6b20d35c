/*
 * Guards the labor read from the policy in two steps: entries out of range are clipped and
 * counted, then a scan of the whole table throws on what clipping cannot repair.
 */
#include "apps/egm_labor/stage_labor_range.hpp"

#include <cstdio>
#include <string>

#include "common/solver_error.hpp"
#include "labor/labor_choice.hpp"

namespace growth::egm_labor {

namespace {

[[noreturn]] void refuse(std::int32_t i, std::int32_t j, double labor, double capital, const double* points,
                         std::int32_t nk) {
    // The message is cut to this buffer if longer. i is 1-based while points is 0-based, hence
    // points[i - 1].
    char text[512];
    std::snprintf(text, sizeof text,
                  "iterate_egm_labor: the labor policy read at the inverted capital is %.9g, not between 0 and 1 "
                  "(shock state %d: current capital %.9g leading to grid capital %.9g; the grid spans %.9g to %.9g); "
                  "the staged endogenous-grid method cannot go on at this calibration (vfi_labor solves the same "
                  "model)",
                  labor, j, capital, points[i - 1], points[0], points[nk - 1]);
    throw SolverDiverged(text);
}

}  // namespace

std::int64_t keep_stage_labor_in_range(double* labor, std::int32_t first, std::int32_t last) {
    std::int64_t kept = 0;
    for (std::int32_t i = first; i < last; ++i) {
        const double l = labor[i];
        // Both comparisons are false for a not-a-number entry, so it is neither changed nor
        // counted; 0.97 becomes 0.95 and counts once.
        if (l < 0.01 || l > 0.95) {
            labor[i] = clip_labor(l);
            ++kept;
        }
    }
    return kept;
}

void check_stage_labor(const Table& labor, const Table& endo_capital, const double* points, std::int32_t nk) {
    for (std::int32_t j = 1; j <= labor.nz; ++j)
        for (std::int32_t i = 1; i <= labor.nk; ++i) {
            const double l = labor(i, j);
            // Written as a negation so that not-a-number is refused too.
            if (!(l > 0.0 && l < 1.0)) refuse(i, j, l, endo_capital(i, j), points, nk);
        }
}

}  // namespace growth::egm_labor
