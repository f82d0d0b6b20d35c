// The rise certificate never lies: wherever it certifies a run of candidates,
// the program's values rise strictly along it and the first exceeds
// search_floor, for every form of the utility, with clipped labor at the low
// candidates and continuations that flatten out; and on a continuation that
// rises faster than the payoff falls it certifies most of the way up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "apps/vfi_labor/rise_certificate.hpp"
#include "apps/vfi_labor/tail_bound.hpp"
#include "tests/apps/vfi_labor/candidate_forms.hpp"
#include "common/calibration.hpp"
#include "common/model.hpp"
#include "labor/labor_choice.hpp"
#include "labor/utility_labor.hpp"

namespace growth::vfi_labor {
namespace {

const Form forms[] = {{"baseline", calibration.tau, calibration.theta},
                      {"log", 1.0, calibration.theta},
                      {"tau 1.5", 1.5, calibration.theta},
                      {"tau 3", 3.0, calibration.theta},
                      {"tau 0.5", 0.5, calibration.theta},
                      {"tau 5, theta 0.8", 5.0, 0.8},
                      {"narrow grid", calibration.tau, calibration.theta, 0.002}};

constexpr std::int32_t grid_points = 131;

// A rising, flattening continuation, scaled to the payoff's slope at the
// middle candidate, with a flat stretch every few candidates, so that its
// slopes are neither smooth nor all positive.
std::vector<double> continuation(const Model& model, double scale, bool flat_stretches) {
    const std::int32_t nk = model.nk();
    const double* grid = model.grid.points.data();
    std::vector<double> e(static_cast<std::size_t>(nk));
    const double mid = grid[nk / 2];
    for (std::int32_t l = 0; l < nk; ++l) {
        const std::int32_t at = flat_stretches && l % 11 >= 8 ? l - l % 11 + 7 : l;
        const double x = grid[at] - mid;
        e[l] = scale * (x - 0.04 * x * x);
    }
    return e;
}

std::vector<double> prefix_minima(const std::vector<double>& e, const double* grid) {
    std::vector<double> m(e.size());
    double smallest = std::numeric_limits<double>::infinity();
    m[0] = smallest;
    for (std::size_t l = 1; l < e.size(); ++l) {
        smallest = std::fmin(smallest, (e[l] - e[l - 1]) / (grid[l] - grid[l - 1]));
        m[l] = smallest;
    }
    return m;
}

TEST(RiseCertificate, NeverCertifiesARunThatDoesNotRise) {
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Model model = model_of(form, grid_points);
        const std::int32_t nk = model.nk();
        const double* grid = model.grid.points.data();
        double spacing = std::numeric_limits<double>::infinity();
        for (std::int32_t l = 1; l < nk; ++l) spacing = std::fmin(spacing, grid[l] - grid[l - 1]);
        std::int32_t certified = 0;
        for (std::int32_t i = 1; i <= nk; i += 13) {
            for (std::int32_t j = 1; j <= model.nz(); j += 2) {
                const LaborCondition q = labor_condition(model, grid[i - 1], model.chain.z[j - 1]);
                const std::int32_t entry = newton_entry(model, q);
                // At the entry when there is one, as the iteration keeps it;
                // else none, and the certificate forms its own.
                TailAnchor clipped_at_entry;
                if (entry <= nk && entry % 2 == 1) make_clipped_anchor(model, q, entry, clipped_at_entry);
                std::vector<double> payoffs(static_cast<std::size_t>(nk));
                for (std::int32_t l = 1; l <= nk; ++l) payoffs[l - 1] = payoff(model, q, grid, l);
                TailAnchor middle;
                if (!make_tail_anchor(model, q, nk / 2, middle) || !std::isfinite(middle.slope)) continue;
                for (const double scale : {0.5, 0.9, 1.0, 1.1, 2.0, 10.0}) {
                    for (const bool flat : {false, true}) {
                        const std::vector<double> e = continuation(model, -middle.slope * scale, flat);
                        const std::vector<double> minima = prefix_minima(e, grid);
                        const RiseInputs inputs{e.data(), minima.data(), spacing, grid[nk - 1] - grid[0]};
                        for (std::int32_t to = 2; to <= nk; to += 3) {
                            TailAnchor anchor;
                            if (!make_tail_anchor(model, q, to, anchor)) break;
                            for (const std::int32_t from : {1, to / 2, to - 1}) {
                                if (from < 1 || from >= to) continue;
                                if (!rises_through(model, q, entry, from, anchor, clipped_at_entry, inputs)) continue;
                                ++certified;
                                EXPECT_GT(payoffs[from - 1] + e[from - 1], search_floor);
                                for (std::int32_t l = from + 1; l <= to; ++l)
                                    ASSERT_GT(payoffs[l - 1] + e[l - 1], payoffs[l - 2] + e[l - 2])
                                        << "point " << i << ", " << j << " run " << from << ".." << to
                                        << " step " << l << " scale " << scale << " flat " << flat;
                            }
                        }
                    }
                }
            }
        }
        EXPECT_GT(certified, 100);
    }
}

TEST(RiseCertificate, NewtonEntryIsWhereTheFirstIterateReachesTheLowerBound) {
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Model model = model_of(form, grid_points);
        const std::int32_t nk = model.nk();
        const double* grid = model.grid.points.data();
        for (std::int32_t i = 1; i <= nk; i += 10) {
            for (std::int32_t j = 1; j <= model.nz(); ++j) {
                const LaborCondition q = labor_condition(model, grid[i - 1], model.chain.z[j - 1]);
                const std::int32_t entry = newton_entry(model, q);
                for (std::int32_t l = 1; l <= nk; ++l) {
                    const bool inside = first_labor_iterate(model, grid[l - 1], q) >= labor_stop_low;
                    ASSERT_EQ(inside, l >= entry) << i << " " << j << " " << l;
                    // Below the entry the program's labor is 0.01 exactly.
                    if (!inside) {
                        ASSERT_EQ(solve_labor(model, grid[l - 1], q), 0.01);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace growth::vfi_labor
