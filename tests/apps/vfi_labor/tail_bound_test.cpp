// The tail bound never lies: wherever it lets a search pass over a stretch of
// candidates, none of them has a value above the best, for every form of the
// utility and with the tangent of labor 0.01's payoff below the Newton entry; and beyond the best candidate of a concave search it does let the
// search pass.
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

// tau = 2 has forms of its own, tau = 1 is log utility, the others the general
// powers; a large theta moves labor toward its bounds.
const Form forms[] = {{"baseline", calibration.tau, calibration.theta},
                      {"log", 1.0, calibration.theta},
                      {"tau 0.5", 0.5, calibration.theta},
                      {"tau 5, theta 0.8", 5.0, 0.8}};

constexpr std::int32_t grid_points = 120;

// A continuation of the shape a sweep's is (rising, flattening) with a kink
// every few candidates, so that its slopes are not monotone.
std::vector<double> continuation(const Model& model, double slope) {
    const std::int32_t nk = model.nk();
    std::vector<double> e(static_cast<std::size_t>(nk));
    for (std::int32_t l = 0; l < nk; ++l)
        e[l] = slope * std::sqrt(static_cast<double>(l + 1)) + (l % 7 == 0 ? 1e-7 : 0.0);
    return e;
}

double largest_slope(const std::vector<double>& e, const double* grid, std::int32_t u, std::int32_t v) {
    double s = -std::numeric_limits<double>::infinity();
    for (std::int32_t m = u; m < v; ++m) s = std::fmax(s, (e[m] - e[m - 1]) / (grid[m] - grid[m - 1]));
    return s;
}

TEST(TailBound, NeverPassesOverACandidateAboveTheBest) {
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Model model = model_of(form, grid_points);
        const std::int32_t nk = model.nk();
        const double* grid = model.grid.points.data();
        const double span = grid[nk - 1] - grid[0];
        std::int32_t checked = 0;
        for (std::int32_t i = 1; i <= nk; i += 7) {
            for (std::int32_t j = 1; j <= model.nz(); j += 2) {
                const LaborCondition q = labor_condition(model, grid[i - 1], model.chain.z[j - 1]);
                std::vector<double> payoffs(static_cast<std::size_t>(nk));
                for (std::int32_t l = 1; l <= nk; ++l) payoffs[l - 1] = payoff(model, q, grid, l);
                for (const double e_slope : {0.0, 1e-3, 1e-2}) {
                    const std::vector<double> e = continuation(model, e_slope);
                    // Candidates u..v (v <= last) from anchor a on.
                    const auto check = [&](const TailAnchor& anchor, std::int32_t a, std::int32_t last) {
                        for (std::int32_t u = a; u <= last; u += 5) {
                            for (const std::int32_t v :
                                 {u, std::min(last, u + 3), std::min(last, u + 40), last}) {
                                // The best the stretch holds, just missed.
                                double top = -std::numeric_limits<double>::infinity();
                                for (std::int32_t l = u; l <= v; ++l) {
                                    if (std::isnan(payoffs[l - 1])) continue;  // no positive consumption
                                    const double val = payoffs[l - 1] + e[l - 1];
                                    if (val > top) top = val;
                                }
                                if (!std::isfinite(top)) continue;
                                const double best = std::nextafter(top, -std::numeric_limits<double>::infinity());
                                EXPECT_FALSE(tail_below(anchor, grid, u, v, e[u - 1], largest_slope(e, grid, u, v),
                                                        span, best))
                                    << i << " " << j << " " << a << " [" << u << ", " << v << "]";
                                ++checked;
                            }
                        }
                    };
                    // The payoff of labor 0.01 bounds the candidates below
                    // the Newton entry, which get that labor.
                    const std::int32_t entry = newton_entry(model, q);
                    for (std::int32_t a = 1; a < entry; a += 4) {
                        TailAnchor anchor;
                        ASSERT_TRUE(make_clipped_anchor(model, q, a, anchor));
                        check(anchor, a, entry - 1);
                    }
                    for (std::int32_t a = 1; a <= nk; a += 9) {
                        TailAnchor anchor;
                        if (!make_tail_anchor(model, q, a, anchor)) {
                            EXPECT_TRUE(std::isnan(payoffs[a - 1])) << i << " " << j << " " << a;
                            break;
                        }
                        check(anchor, a, nk);
                    }
                }
            }
        }
        EXPECT_GT(checked, 1000);
    }
}

TEST(TailBound, PassesOverTheCandidatesBeyondTheBestOfAConcaveSearch) {
    // The point at the middle of the grid, the continuation a sweep near the
    // solution sees: the tail beyond the best grid candidate goes in one test.
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Model model = model_of(form, grid_points);
        const std::int32_t nk = model.nk();
        const double* grid = model.grid.points.data();
        const std::int32_t i = nk / 2;
        const std::int32_t j = (model.nz() + 1) / 2;
        const LaborCondition q = labor_condition(model, grid[i - 1], model.chain.z[j - 1]);
        // A continuation whose slope at k_i is the payoff's, falling beyond.
        TailAnchor at_i;
        ASSERT_TRUE(make_tail_anchor(model, q, i, at_i));
        std::vector<double> e(static_cast<std::size_t>(nk));
        for (std::int32_t l = 1; l <= nk; ++l) {
            const double x = grid[l - 1] - grid[i - 1];
            e[l - 1] = -at_i.slope * (x - 0.05 * x * x);
        }
        double best = -std::numeric_limits<double>::infinity();
        std::int32_t best_l = 0;
        for (std::int32_t l = 1; l <= nk; ++l) {
            const double val = payoff(model, q, grid, l) + e[l - 1];
            if (val > best) {
                best = val;
                best_l = l;
            }
        }
        ASSERT_GT(best_l, 1);
        ASSERT_LT(best_l, nk - 2);
        const std::int32_t a = best_l + 2;
        TailAnchor anchor;
        ASSERT_TRUE(make_tail_anchor(model, q, a, anchor));
        EXPECT_TRUE(std::isfinite(anchor.slope));
        EXPECT_TRUE(tail_below(anchor, grid, a, nk, e[a - 1], largest_slope(e, grid, a, nk),
                               grid[nk - 1] - grid[0], best));
    }
}

}  // namespace
}  // namespace growth::vfi_labor
