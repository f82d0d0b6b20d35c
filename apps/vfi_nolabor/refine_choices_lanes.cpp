#include "apps/vfi_nolabor/refine_choices_lanes.hpp"

#include <algorithm>

#include "apps/vfi_nolabor/scaled_payoff.hpp"
#include "common/calibration.hpp"

namespace growth {

namespace {

constexpr std::int32_t nz = calibration.nz;
constexpr std::int32_t lanes = refine_lanes;

struct Bracket {
    double a = 0.0;
    double b = 0.0;
    double p = 0.0;
    double v_p = 0.0;
    double x = 0.0;
    std::int32_t lo = 1;
    std::int32_t n = 2;
    std::int32_t segment = 0;  // lower grid index of the segment loaded into the lane
    bool active = false;
};

}  // namespace

void refine_choices_lanes(const SweepTables& tables, const double* grid, const Matrix& transition, std::int32_t j,
                          const std::int32_t* trigger, const double* resources, RefinedChoice* out) {
    const std::int32_t nk = tables.nk;
    const double beta = calibration.beta;
    const double* expectation = tables.expectation_column(j);

    double row[nz];
    for (std::int32_t s = 0; s < nz; ++s) row[s] = transition(j, s + 1);

    // Slopes and lower values of each lane's segment, lane index fastest.
    alignas(64) double lane_slope[nz * lanes] = {};
    alignas(64) double lane_value[nz * lanes] = {};
    alignas(64) double offset[lanes] = {};

    Bracket br[lanes];
    std::int32_t running = 0;
    for (std::int32_t q = 0; q < lanes; ++q) {
        const std::int32_t l = trigger[q];
        if (l < 1) continue;
        Bracket& r = br[q];
        const std::int32_t m = std::max(l - 1, 1);
        r.p = grid[m - 1];
        r.v_p = scaled_payoff(resources[q] - r.p) + expectation[m - 1];
        r.lo = std::max(l - 2, 1);
        const std::int32_t hi = std::min(l, nk);
        r.n = hi - r.lo + 1;
        r.a = grid[r.lo - 1];
        r.b = grid[hi - 1];
        r.x = r.a + section_weight_high * (r.b - r.a);
        r.segment = 0;
        r.active = true;
        ++running;
    }

    while (running > 0) {
        for (std::int32_t q = 0; q < lanes; ++q) {
            Bracket& r = br[q];
            if (!r.active) continue;
            // Only a trial point strictly above the middle node uses the upper segment.
            const std::int32_t segment = (r.n == 3 && r.x > grid[r.lo]) ? r.lo + 1 : r.lo;
            if (segment != r.segment) {
                const double* slope = tables.slope_row(segment);
                const double* lower = tables.value_row(segment);
                for (std::int32_t s = 0; s < nz; ++s) {
                    lane_slope[s * lanes + q] = slope[s];
                    lane_value[s * lanes + q] = lower[s];
                }
                r.segment = segment;
            }
            offset[q] = r.x - grid[segment - 1];
        }

        // The continuation value at each lane's trial point: every lane's sum in
        // the order s = 1..nz, each term slope * offset + lower value.
        alignas(64) double sum[lanes] = {};
        for (std::int32_t s = 0; s < nz; ++s) {
            const double p = row[s];
            const double* slope = lane_slope + s * lanes;
            const double* lower = lane_value + s * lanes;
            for (std::int32_t q = 0; q < lanes; ++q) sum[q] = sum[q] + p * (slope[q] * offset[q] + lower[q]);
        }

        for (std::int32_t q = 0; q < lanes; ++q) {
            Bracket& r = br[q];
            if (!r.active) continue;
            double c = resources[q] - r.x;
            if (c < 0.0) c = consumption_floor;
            const double v = scaled_payoff(c) + beta * sum[q];
            if (v > r.v_p) {
                if (r.x < r.p)
                    r.b = r.p;
                else
                    r.a = r.p;
                r.p = r.x;
                r.v_p = v;
            } else {
                if (r.x < r.p)
                    r.a = r.x;
                else
                    r.b = r.x;
            }
            r.x = r.a + section_weight_high * (r.b - r.a);
            if (!bracket_search_continues(r.a, r.b, r.x, bracket_tolerance)) {
                out[q] = {r.x, r.v_p};
                r.active = false;
                --running;
            }
        }
    }
}

}  // namespace growth
