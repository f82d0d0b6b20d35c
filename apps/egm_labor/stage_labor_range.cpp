/*
 * Guards the endogenous-grid stage against labor outside the open interval (0, 1). The scan stops
 * at the first bad cell and throws with a message built from that cell, so a normal return means
 * that every cell passed.
 */
#include "apps/egm_labor/stage_labor_range.hpp"

#include <cstdio>
#include <string>

#include "common/solver_error.hpp"

namespace growth::egm_labor {

namespace {

[[noreturn]] void refuse(std::int32_t i, std::int32_t j, double labor, double capital, const double* points,
                         std::int32_t nk) {
    char text[512];
    // i is 1-based as in Table, while points is 0-based, hence points[i - 1]. snprintf cuts the
    // text off at the buffer size.
    std::snprintf(text, sizeof text,
                  "iterate_egm_labor: the labor policy read at the inverted capital is %.9g, not between 0 and 1 "
                  "(shock state %d: current capital %.9g leading to grid capital %.9g; the grid spans %.9g to %.9g). "
                  "The inversion of the capital policy, which searches one unit of capital either side of its "
                  "target, left the grid far behind; the staged endogenous-grid method cannot go on at this "
                  "calibration (vfi_labor solves the same model)",
                  labor, j, capital, points[i - 1], points[0], points[nk - 1]);
    throw SolverDiverged(text);
}

}  // namespace

void check_stage_labor(const Table& labor, const Table& endo_capital, const double* points, std::int32_t nk) {
    for (std::int32_t j = 1; j <= labor.nz; ++j)
        for (std::int32_t i = 1; i <= labor.nk; ++i) {
            const double l = labor(i, j);
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too, as are exactly 0 and 1.
            if (!(l > 0.0 && l < 1.0)) refuse(i, j, l, endo_capital(i, j), points, nk);
        }
}

}  // namespace growth::egm_labor
