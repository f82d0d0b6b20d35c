// The bound that ends a grid search: wherever it says no later candidate can
// improve, none does, with the values computed as the search computes them,
// also where the expectation rises at the payoff's own rate (values equal or
// a rounding apart); and it does end searches where the payoff clearly falls
// faster.
#include "apps/vfi_nolabor/rest_slope_bound.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "nolabor/utility_nolabor.hpp"
#include "common/calibration.hpp"
#include "tests/support/test_model.hpp"

namespace growth::vfi_nolabor {
namespace {

// The constants are built once, on the first call, and later calls return the same object. The two
// tests on Search and the one on non-finite input share them.
const PayoffConstants& pay_constants() {
    static const PayoffConstants p = payoff_constants(testing::baseline_model(ModelVariant::NoLabor));
    return p;
}

// The three vectors have one entry per candidate, and candidate l sits at index l - 1. Consumption
// at candidate l is resources - grid[l - 1], so it falls as l rises.
struct Search {
    std::vector<double> grid, expectation, rest;
    double resources;
};

// Candidates from 1 to nk; whether any from l on, feasible and before the
// first infeasible one, is worth more than `best`.
bool some_candidate_beats(const Search& s, std::int32_t l, double best) {
    // The scan starts at candidate l itself, not at the one after it. A bound that gives up the
    // search at l also gives up l, so l's own value must not beat `best` either.
    for (std::size_t m = static_cast<std::size_t>(l - 1); m < s.grid.size(); ++m) {
        const double c = s.resources - s.grid[m];
        // On an ascending grid no later candidate is feasible once consumption reaches zero. The
        // negated form also stops on a consumption that is not a number.
        if (!(c > 0.0)) return false;
        // The comparison is strict, so a tie does not count as an improvement. The sum is formed
        // just as the test forms `val`, which makes candidate l's value the same double in both
        // places.
        if (scaled_payoff(pay_constants(), c) + s.expectation[m] > best) return true;
    }
    return false;
}

// The expectation rises by `rate` times the payoff's tangent slope at
// candidate `anchor` per unit of grid, plus `noise` (relative to the step).
Search rising_search(std::int32_t nk, double rate, double noise, std::int32_t anchor, unsigned seed) {
    // The generator starts from the given seed, so a failing case named by its seed can be run
    // again with the same draws.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(0.01, 0.05), u(-1.0, 1.0);
    Search s;
    s.grid.assign(static_cast<std::size_t>(nk), 1.0);
    for (std::size_t i = 1; i < s.grid.size(); ++i) s.grid[i] = s.grid[i - 1] + step(rng);
    // Half a unit beyond the last grid point keeps all candidates feasible. With 60 points the
    // grid spans at most 59 * 0.05 = 2.95, so consumption lies between 0.5 and about 3.45.
    s.resources = s.grid.back() + 0.5;
    const double c_anchor = s.resources - s.grid[static_cast<std::size_t>(anchor - 1)];
    // The payoff is -(1-beta)/c, whose derivative is (1-beta)/c^2. Moving up the grid lowers c, so
    // the payoff falls at this rate at the anchor and faster at later candidates.
    const double tangent = pay_constants().one_minus_beta / (c_anchor * c_anchor);
    s.expectation.assign(s.grid.size(), -0.3);
    for (std::size_t i = 1; i < s.grid.size(); ++i) {
        const double dg = s.grid[i] - s.grid[i - 1];
        // The noise scales the step instead of being added to it. A rate of 0 thus stays exactly
        // flat, and a rate of -2 with noise 0.5 still falls on each step, by 1 to 3 times the
        // tangent's rate.
        s.expectation[i] = s.expectation[i - 1] + rate * tangent * dg * (1.0 + noise * u(rng));
    }
    s.rest.assign(s.grid.size(), 0.0);
    fill_rest_slopes(s.rest.data(), s.expectation.data(), s.grid.data(), nk);
    return s;
}

TEST(RestSlopeBound, EndsOnlySearchesThatCannotImprove) {
    // `must_end_some` keeps the test from passing emptily, since a bound that always answered
    // false would break no promise. Where it is false, endings are allowed but not demanded.
    const struct {
        const char* name;
        double rate, noise;
        bool must_end_some;
    } cases[] = {
        {"expectation flat", 0.0, 0.0, true},
        {"rising at half the tangent's rate", 0.5, 0.0, true},
        {"rising at the tangent's rate", 1.0, 0.0, false},
        {"rising at the tangent's rate, within a rounding", 1.0, 1e-15, false},
        {"rising faster than the tangent", 1.5, 0.0, false},
        {"falling", -2.0, 0.5, true},
        {"rising near the tangent's rate, noisy", 0.9, 0.3, false},
    };
    const std::int32_t nk = 60;
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
            std::int32_t ended = 0;
            // The anchors are 1, 8, 15 and so on up to 57, so the point where the expectation
            // matches the tangent moves from the start of the grid to near its end.
            for (std::int32_t anchor = 1; anchor <= nk; anchor += 7) {
                const Search s = rising_search(nk, c.rate, c.noise, anchor, seed);
                // Candidates before the anchor are skipped. They have more consumption, so the
                // payoff falls more slowly there than the tangent slope from which the expectation
                // was built.
                for (std::int32_t l = anchor; l <= nk; ++l) {
                    const double cl = s.resources - s.grid[static_cast<std::size_t>(l - 1)];
                    const double pay = scaled_payoff(pay_constants(), cl);
                    const double val = pay + s.expectation[static_cast<std::size_t>(l - 1)];
                    // The best value at candidate l's own value (a tie: it
                    // does not improve), a rounding above or below it, and
                    // a little above.
                    for (const double best : {val, std::nextafter(val, HUGE_VAL), std::nextafter(val, -HUGE_VAL),
                                              val + 1e-9 * std::fabs(val)}) {
                        // A false answer promises nothing about later candidates, so there is
                        // nothing to check and the loop moves on.
                        if (!rest_cannot_improve(pay, cl, s.expectation[static_cast<std::size_t>(l - 1)], best,
                                                 s.rest[static_cast<std::size_t>(l - 1)]))
                            continue;
                        ++ended;
                        EXPECT_FALSE(some_candidate_beats(s, l, best)) << "candidate " << l << ", best " << best;
                    }
                }
            }
            if (c.must_end_some) {
                // The count runs over all anchors of one case and seed, so a single anchor may end
                // no search without failing the test.
                EXPECT_GT(ended, 0);
            }
        }
    }
}

TEST(RestSlopeBound, TiesAndValuesOneRoundingApartEndNothing) {
    // Candidate l worth exactly the best, or one rounding below it: a later
    // candidate may be worth a rounding more, so the search goes on.
    const double pay = scaled_payoff(pay_constants(), 1.25), e = -0.37;
    const double val = pay + e;
    // A rest slope of minus infinity rules out any gain from later candidates. Only the comparison
    // of candidate l's value with the best can then decide the answer.
    EXPECT_FALSE(rest_cannot_improve(pay, 1.25, e, val, -HUGE_VAL));
    EXPECT_FALSE(rest_cannot_improve(pay, 1.25, e, std::nextafter(val, HUGE_VAL), -HUGE_VAL));
    // The value here is about -0.378, where neighbouring doubles are about 5.6e-17 apart. A gap of
    // 1e-12 is some 18,000 roundings, enough that the bound has to end the search.
    EXPECT_TRUE(rest_cannot_improve(pay, 1.25, e, val + 1e-12, -HUGE_VAL));
    // A slope at the tangent's, or a rounding below it, ends nothing.
    const double tangent = -pay / 1.25;
    EXPECT_FALSE(rest_cannot_improve(pay, 1.25, e, val + 1e-12, tangent));
    // The tangent slope is positive, so stepping towards 0.0 gives the next smaller double. A
    // plain "less than" would accept it, which is why the bound needs an allowance.
    EXPECT_FALSE(rest_cannot_improve(pay, 1.25, e, val + 1e-12, std::nextafter(tangent, 0.0)));
    // This limits the allowance from the other side: a slope one thousandth below the tangent's
    // must already end the search.
    EXPECT_TRUE(rest_cannot_improve(pay, 1.25, e, val + 1e-12, 0.999 * tangent));
}

TEST(RestSlopeBound, WhatIsNotFiniteEndsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pay = scaled_payoff(pay_constants(), 1.25);
    const struct {
        const char* name;
        double pay, expectation, best, rest_slope;
    } cases[] = {
        {"expectation not a number", pay, nan, 1.0, 0.0},
        {"expectation infinite", pay, HUGE_VAL, 1.0, 0.0},
        {"expectation minus infinity", pay, -HUGE_VAL, 1.0, 0.0},
        {"payoff minus infinity", -HUGE_VAL, -0.3, 1.0, 0.0},
        {"slope infinite", pay, -0.3, 1.0, HUGE_VAL},
        {"slope not a number", pay, -0.3, 1.0, nan},
        {"best not a number", pay, -0.3, nan, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(rest_cannot_improve(c.pay, 1.25, c.expectation, c.best, c.rest_slope)) << c.name;
}

// rest[l] has to be at least the slope of each segment from l to the end, not just of the next
// one. In "a kink late" the segment from 1.35 to 1.6 has slope 0.47 / 0.25 = 1.88, so the first
// four entries must reach 1.88 although the first segment's slope is only about 0.1.
TEST(RestSlopeBound, RestSlopesBoundEverySegmentToTheEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> grid = {1.0, 1.1, 1.3, 1.35, 1.6, 2.0};
    const struct {
        const char* name;
        std::vector<double> expectation;
    } cases[] = {
        {"concave", {-1.0, -0.9, -0.75, -0.72, -0.6, -0.5}},
        {"a kink late", {-1.0, -0.99, -0.98, -0.97, -0.5, -0.49}},
        {"not a number", {-1.0, -0.9, nan, -0.72, -0.6, -0.5}},
        {"minus infinity", {-1.0, -HUGE_VAL, -0.75, -0.72, -0.6, -0.5}},
        {"minus infinity at the end", {-1.0, -0.9, -0.75, -0.72, -0.6, -HUGE_VAL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> rest(grid.size());
        fill_rest_slopes(rest.data(), c.expectation.data(), grid.data(), static_cast<std::int32_t>(grid.size()));
        // No segment follows the last point. The largest slope of an empty set is minus infinity,
        // which lets the value comparison alone decide there.
        EXPECT_EQ(rest.back(), -HUGE_VAL);
        for (std::size_t l = 0; l + 1 < grid.size(); ++l) {
            for (std::size_t k = l; k + 1 < grid.size(); ++k) {
                // Casting the first operand makes the subtractions and the division run in long
                // double. Where that type is wider than double, the check also catches a stored
                // slope that was rounded down below the true one.
                const long double exact =
                    (static_cast<long double>(c.expectation[k + 1]) - c.expectation[k]) /
                    (static_cast<long double>(grid[k + 1]) - grid[k]);
                // Only a value that is not a number differs from itself. Infinite slopes take this
                // branch too: after a minus infinity the next segment rises infinitely, so rest[l]
                // must be infinite.
                if (exact == exact) {
                    EXPECT_GE(static_cast<long double>(rest[l]), exact) << l << " " << k;
                } else {
                    // One undefined segment spoils the entries at and before it. With the third
                    // expectation not a number, the first three entries must be plus infinity, so
                    // that no search ends on them.
                    EXPECT_EQ(rest[l], HUGE_VAL) << l << " " << k;
                }
            }
        }
    }
}

// Tau other than 2: the payoff's constants as the model derives them.
PayoffConstants general_constants(double tau, double beta) {
    // The values are given by position, so their order must follow the fields of PayoffConstants.
    // At tau 1 the third one is 1/0, which is infinite in IEEE arithmetic.
    return {1.0 - beta, 1.0 - tau, 1.0 / (1.0 - tau), utility_form_of(tau)};
}

// The same check as the overload above, but with the payoff's constants passed in, so that it can
// run for each tau and beta.
bool some_candidate_beats(const PayoffConstants& p, const Search& s, std::int32_t l, double best) {
    for (std::size_t m = static_cast<std::size_t>(l - 1); m < s.grid.size(); ++m) {
        const double c = s.resources - s.grid[m];
        if (!(c > 0.0)) return false;
        if (scaled_payoff(p, c) + s.expectation[m] > best) return true;
    }
    return false;
}

// As rising_search, for payoff p, grid steps between `step` and 5 `step`,
// the rate relative to the payoff's derivative at candidate `anchor`.
Search rising_general_search(const PayoffConstants& p, std::int32_t nk, double step, double rate, double noise,
                             std::int32_t anchor, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> steps(step, 5.0 * step), u(-1.0, 1.0);
    Search s;
    s.grid.assign(static_cast<std::size_t>(nk), 1.0);
    for (std::size_t i = 1; i < s.grid.size(); ++i) s.grid[i] = s.grid[i - 1] + steps(rng);
    // With steps from 1e-9 to 5e-9 and 60 points, consumption differs from 0.5 by at most about
    // 3e-7. The candidates' payoffs are then nearly equal.
    s.resources = s.grid.back() + 0.5;
    const double c_anchor = s.resources - s.grid[static_cast<std::size_t>(anchor - 1)];
    // The exponent works out to -tau: for tau 3, one_minus_tau is -2 and the power is -(1 + 2) =
    // -3. This gives the payoff's derivative (1-beta) * c^-tau, which also holds for log utility
    // at tau 1.
    const double derivative = p.one_minus_beta * std::pow(c_anchor, -(1.0 - p.one_minus_tau));
    s.expectation.assign(s.grid.size(), -0.3);
    for (std::size_t i = 1; i < s.grid.size(); ++i) {
        const double dg = s.grid[i] - s.grid[i - 1];
        s.expectation[i] = s.expectation[i - 1] + rate * derivative * dg * (1.0 + noise * u(rng));
    }
    s.rest.assign(s.grid.size(), 0.0);
    fill_rest_slopes(s.rest.data(), s.expectation.data(), s.grid.data(), nk);
    return s;
}

// The values lie on both sides of 1 and close to it. At 0.999 and 1.001 the factor 1/(1-tau) is
// about 1000 in size, so payoffs are large next to their slopes and their roundings weigh more.
const double general_taus[] = {0.5, 0.999, 1.0, 1.001, 1.5, 3.0, 10.0};

TEST(RestSlopeBoundGeneral, EndsOnlySearchesThatCannotImprove) {
    // Coarse steps end searches; fine ones (a billionth) make the later
    // candidates' values equal to candidate l's within roundings, where only
    // the allowances keep the bound true.
    const struct {
        const char* name;
        double step, rate, noise;
        bool must_end_some;
    } cases[] = {
        {"expectation flat", 0.01, 0.0, 0.0, true},
        {"rising at half the derivative's rate", 0.01, 0.5, 0.0, true},
        {"rising at the derivative's rate", 0.01, 1.0, 0.0, false},
        {"rising faster than the derivative", 0.01, 1.5, 0.0, false},
        {"falling", 0.01, -2.0, 0.5, true},
        {"rising near the derivative's rate, noisy", 0.01, 0.9, 0.3, false},
        {"fine steps, rising at the derivative's rate", 1e-9, 1.0, 0.0, false},
        {"fine steps, rising a little below it", 1e-9, 1.0 - 0x1p-30, 0.0, false},
        {"fine steps, flat", 1e-9, 0.0, 0.0, false},
        {"fine steps, noisy", 1e-9, 1.0 - 0x1p-30, 1e-12, false},
    };
    const std::int32_t nk = 60;
    for (const double tau : general_taus) {
        for (const double beta : {0.96, 0.5}) {
            const PayoffConstants p = general_constants(tau, beta);
            // The bound holds only for a concave payoff, so the checks below mean nothing without
            // this. ASSERT leaves the whole test at once, where EXPECT would carry on.
            ASSERT_TRUE(rest_bound_applies(p));
            for (const auto& c : cases) {
                for (unsigned seed = 1; seed <= 3; ++seed) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.name << ", tau " << tau << ", beta " << beta << ", seed " << seed);
                    std::int32_t ended = 0;
                    for (std::int32_t anchor = 1; anchor <= nk; anchor += 7) {
                        const Search s = rising_general_search(p, nk, c.step, c.rate, c.noise, anchor, seed);
                        const double c_anchor = s.resources - s.grid[static_cast<std::size_t>(anchor - 1)];
                        // One tangent, taken at the anchor, serves all later candidates. For a
                        // concave payoff it lies on or above the payoff, and its slope is no
                        // steeper than the payoff's at smaller consumption. That is why l starts
                        // at the anchor.
                        const PayoffTangent tangent = payoff_tangent(p, c_anchor, scaled_payoff(p, c_anchor));
                        for (std::int32_t l = anchor; l <= nk; ++l) {
                            const std::size_t at = static_cast<std::size_t>(l - 1);
                            const double cl = s.resources - s.grid[at];
                            const double pay = scaled_payoff(p, cl);
                            const double val = pay + s.expectation[at];
                            // Candidate l's payoff as the search bounds it:
                            // computed (kept) or by the tangent.
                            for (const double upper : {pay, tangent.upper(cl)}) {
                                // The best values are built around the computed value even when
                                // `upper` comes from the tangent. A looser upper bound may end
                                // fewer searches but must never end a wrong one.
                                for (const double best : {val, std::nextafter(val, HUGE_VAL),
                                                          std::nextafter(val, -HUGE_VAL),
                                                          val + 1e-9 * std::fabs(val)}) {
                                    if (!rest_cannot_improve(tangent, upper, cl, s.expectation[at], best, s.rest[at]))
                                        continue;
                                    ++ended;
                                    // The later candidates are judged by their computed payoffs,
                                    // not by the tangent, since those are what a search would
                                    // compare.
                                    EXPECT_FALSE(some_candidate_beats(p, s, l, best))
                                        << "candidate " << l << ", best " << best;
                                }
                            }
                        }
                    }
                    if (c.must_end_some) {
                        EXPECT_GT(ended, 0);
                    }
                }
            }
        }
    }
}

TEST(RestSlopeBoundGeneral, TiesAndValuesOneRoundingApartEndNothing) {
    for (const double tau : general_taus) {
        SCOPED_TRACE(::testing::Message() << "tau " << tau);
        const PayoffConstants p = general_constants(tau, 0.96);
        const double c = 1.25, e = -0.37;
        const double pay = scaled_payoff(p, c);
        const PayoffTangent tangent = payoff_tangent(p, c, pay);
        const double val = pay + e;
        // The margin scales with the terms because payoffs differ widely in size. At tau 0.999 the
        // payoff is about 40, so the margin is about 4e-9, while a fixed 1e-12 would be only some
        // 140 roundings there.
        const double above = val + 1e-10 * (std::fabs(pay) + std::fabs(e));
        EXPECT_FALSE(rest_cannot_improve(tangent, pay, c, e, val, -HUGE_VAL));
        EXPECT_FALSE(rest_cannot_improve(tangent, pay, c, e, std::nextafter(val, HUGE_VAL), -HUGE_VAL));
        EXPECT_TRUE(rest_cannot_improve(tangent, pay, c, e, above, -HUGE_VAL));
        // A slope at the tangent's, or a rounding below it, ends nothing.
        EXPECT_FALSE(rest_cannot_improve(tangent, pay, c, e, above, tangent.slope));
        EXPECT_FALSE(rest_cannot_improve(tangent, pay, c, e, above, std::nextafter(tangent.slope, 0.0)));
        // The tangent touches the payoff at c, so `pay` is the exact upper bound here and only the
        // slope's allowance is being tested.
        EXPECT_TRUE(rest_cannot_improve(tangent, pay, c, e, above, 0.999 * tangent.slope));
    }
}

TEST(RestSlopeBoundGeneral, WhatIsNotFiniteOrTooSmallEndsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double tau : general_taus) {
        SCOPED_TRACE(::testing::Message() << "tau " << tau);
        const PayoffConstants p = general_constants(tau, 0.96);
        const double pay = scaled_payoff(p, 1.25);
        const PayoffTangent tangent = payoff_tangent(p, 1.25, pay);
        // Each copy keeps a valid tangent except for the one field spoiled below, so a refusal can
        // be traced to that field.
        PayoffTangent nan_slope = tangent, tiny_slope = tangent, tiny_payoff = tangent, lost_payoff = tangent,
                      huge_slope = tangent;
        nan_slope.slope = nan;
        huge_slope.slope = HUGE_VAL;
        // 2^-950 is still a normal double, well above the smallest one at 2^-1022. The bound must
        // therefore refuse before underflow is reached, even though a rest slope of -1.0 is
        // plainly smaller.
        tiny_slope.slope = 0x1p-950;
        tiny_payoff.payoff = 0x1p-950;
        lost_payoff.payoff = -HUGE_VAL;
        const struct {
            const char* name;
            PayoffTangent tangent;
            double upper, expectation, best, rest_slope;
        } cases[] = {
            {"expectation not a number", tangent, pay, nan, 1.0, 0.0},
            {"expectation infinite", tangent, pay, HUGE_VAL, 1.0, 0.0},
            {"expectation minus infinity", tangent, pay, -HUGE_VAL, 1.0, 0.0},
            {"payoff bound minus infinity", tangent, -HUGE_VAL, -0.3, 1.0, 0.0},
            {"payoff bound not a number", tangent, nan, -0.3, 1.0, 0.0},
            {"rest slope infinite", tangent, pay, -0.3, 1.0, HUGE_VAL},
            {"rest slope not a number", tangent, pay, -0.3, 1.0, nan},
            {"best not a number", tangent, pay, -0.3, nan, 0.0},
            {"tangent slope not a number", nan_slope, pay, -0.3, 1.0, -1.0},
            {"tangent slope near underflow", tiny_slope, pay, -0.3, 1.0, -1.0},
            {"tangent slope infinite", huge_slope, pay, -0.3, 1.0, -1.0},
            {"tangent slope infinite, best infinite", huge_slope, pay, -0.3, HUGE_VAL, -1.0},
            {"tangent payoff near underflow", tiny_payoff, pay, -0.3, 1.0, -1.0},
            {"tangent payoff minus infinity", lost_payoff, pay, -0.3, 1.0, -1.0},
        };
        for (const auto& c : cases)
            EXPECT_FALSE(rest_cannot_improve(c.tangent, c.upper, 1.25, c.expectation, c.best, c.rest_slope))
                << c.name;
    }
}

// For tau -0.5 the unscaled payoff is c^1.5 / 1.5. Its tangent at c = 1 gives -1/3 at c = 0, below
// the true 0, so it is no upper bound. At tau 0 tangent and payoff coincide, which is still
// allowed. A beta of 1.2 makes the factor 1-beta equal -0.2 and turns a concave payoff convex.
TEST(RestSlopeBoundGeneral, AppliesOnlyWhereThePayoffIsConcave) {
    const struct {
        const char* name;
        double tau, beta;
        bool applies;
    } cases[] = {
        {"tau 2", 2.0, 0.96, true},
        {"tau 1.5", 1.5, 0.96, true},
        {"log", 1.0, 0.96, true},
        {"tau 0.5", 0.5, 0.96, true},
        {"tau 0, linear", 0.0, 0.96, true},
        {"tau below 0, convex", -0.5, 0.96, false},
        {"beta 1, no payoff", 1.5, 1.0, false},
        {"beta above 1", 1.5, 1.2, false},
        {"beta below 0", 1.5, -0.5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(rest_bound_applies(general_constants(c.tau, c.beta)), c.applies) << c.name;
}

}  // namespace
}  // namespace growth::vfi_nolabor
