// The bands of stored payoffs answer every search as solving the candidate
// afresh would: the same payoff bit for bit, and the end of the search at the
// first candidate from its start without positive consumption, however the
// start indices move from search to search and whether the candidates are kept
// in the band or pass through the overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "apps/vfi_labor/candidate_payoffs.hpp"
#include "common/calibration.hpp"
#include "common/model.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {
namespace {

Model small_model() {
    Calibration c = calibration;
    c.nk = 200;
    c.nz = 5;
    return build_model(c, ModelVariant::WithLabor);
}

// The literal search's view of candidate l: its payoff, or whether the search
// from `start` has ended at or before l.
struct Literal {
    bool ended;
    double payoff;
};

Literal literal(const Model& model, std::int32_t i, std::int32_t j, std::int32_t start, std::int32_t l) {
    const double* grid = model.grid.points.data();
    const double k = grid[i - 1];
    const double z = model.chain.z[j - 1];
    for (std::int32_t m = start; m <= l; ++m) {
        const double labor = solve_labor(model, grid[m - 1], k, z);
        const double c = consumption_with_labor(model, k, z, labor, grid[m - 1]);
        if (!(c > 0.0)) return {true, 0.0};
        if (m == l) return {false, period_payoff_labor(model, c, labor)};
    }
    return {true, 0.0};
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CandidatePayoffs, BandsAnswerAsTheLiteralSearchWhereverTheStartMoves) {
    const Model model = small_model();
    const std::int32_t nk = model.nk();
    CandidatePayoffs t = make_candidate_payoffs(model);
    // Points of low capital, whose searches end inside the grid, and of high
    // capital, where every candidate leaves positive consumption.
    const std::int32_t points[][2] = {{1, 1}, {1, 5}, {100, 3}, {200, 1}, {200, 5}};
    BandOverflow overflow;
    std::mt19937 random(16);
    for (const auto& point : points) {
        const std::int32_t i = point[0], j = point[1];
        const std::int32_t p = t.point(i, j);
        SCOPED_TRACE(testing::Message() << "point " << i << ", " << j);
        std::int32_t start = 1;
        for (int search = 0; search < 60; ++search) {
            // Small moves of the start (as a settling iteration makes), jumps
            // both ways, starts beyond the first infeasible candidate, and the
            // same start again (whose band may grow past the short one).
            const int kind = search % 4;
            if (kind == 0) start = std::uniform_int_distribution<std::int32_t>(1, nk)(random);
            if (kind == 1) start = std::max(1, start - std::uniform_int_distribution<std::int32_t>(1, 40)(random));
            if (kind == 2) start = std::min(nk, start + std::uniform_int_distribution<std::int32_t>(0, 20)(random));
            t.focus(p, start);
            const std::int32_t last = std::min(nk, start + std::uniform_int_distribution<std::int32_t>(0, 90)(random));
            for (std::int32_t l = start; l <= last; l += 1 + search % 3) {
                const Literal expected = literal(model, i, j, start, l);
                double payoff = 0.0;
                const bool stored = t.payoff(p, l, payoff, overflow);
                ASSERT_EQ(stored, !expected.ended) << "start " << start << ", candidate " << l;
                if (!stored) break;
                ASSERT_TRUE(same_bits(payoff, expected.payoff)) << "start " << start << ", candidate " << l;
            }
        }
    }
}

}  // namespace
}  // namespace growth::vfi_labor
