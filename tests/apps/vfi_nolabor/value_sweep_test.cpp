#include "apps/vfi_nolabor/value_sweep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "apps/vfi_nolabor/refine_choices_lanes.hpp"
#include "nolabor/utility_nolabor.hpp"
#include "apps/vfi_nolabor/value_sweep_literal.hpp"
#include "common/calibration.hpp"
#include "nolabor/resources_nolabor.hpp"
#include "nolabor/starting_values_nolabor.hpp"
#include "tests/support/test_model.hpp"

namespace growth::vfi_nolabor {
namespace {

constexpr std::int32_t nz = calibration.nz;

// The baseline model on a grid of 150 points (the lane blocks do not divide it).
const Model& model() {
    static const Model m = testing::model_with_nk(ModelVariant::NoLabor, 150);
    return m;
}

const ShockChain& chain() {
    return model().chain;
}

// A smooth value rising with capital and productivity, roughly the solution's
// shape, plus noise that breaks its concavity.
Table shaped_values(const std::vector<double>& grid, double noise, unsigned seed) {
    const auto nk = static_cast<std::int32_t>(grid.size());
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    Table v = make_table(nk, nz);
    for (std::int32_t s = 1; s <= nz; ++s)
        for (std::int32_t i = 1; i <= nk; ++i)
            v(i, s) =
                -0.0025 * std::pow(steady_state_nolabor.k_ss / grid[i - 1], 0.4) * std::exp(-3.0 * chain().z[s - 1]) +
                u(rng);
    return v;
}

// One sweep of `work` (of model m) against the literal sweep, bit for bit;
// returns the literal sweep's values.
Table expect_same_sweep(const Model& m, ValueSweepWork& work, std::int32_t sweep, const Table& value) {
    const std::int32_t nk = m.nk();
    // Entries a sweep does not write keep what they held, so start both alike.
    Table value_literal = make_table(nk, m.nz(), 7.0), policy_literal = make_table(nk, m.nz(), -3.5);
    Table value_fast = value_literal, policy_fast = policy_literal;
    value_sweep_nolabor_literal(m, sweep, value, value_literal, policy_literal);
    value_sweep_nolabor(work, sweep, value, value_fast, policy_fast);
    const std::size_t bytes = value.data.size() * sizeof(double);
    EXPECT_EQ(std::memcmp(value_fast.data.data(), value_literal.data.data(), bytes), 0) << "values";
    EXPECT_EQ(std::memcmp(policy_fast.data.data(), policy_literal.data.data(), bytes), 0) << "policy";
    return value_literal;
}

// The same for the baseline model on capital points `grid`, with a new work.
void expect_same_sweep(std::int32_t sweep, const std::vector<double>& grid, const Table& value) {
    const Model m = testing::with_grid(model(), grid);
    ValueSweepWork work = make_value_sweep_work(m, SolverSettings{});
    expect_same_sweep(m, work, sweep, value);
}

// The baseline model on 150 points with other preferences (delta: the
// baseline's unless given).
Model model_with(double tau, double beta, double delta = calibration.delta) {
    Calibration c = calibration;
    c.tau = tau;
    c.beta = beta;
    c.delta = delta;
    return testing::model_with_nk(ModelVariant::NoLabor, 150, c);
}

// Sweeps of the fast and the literal iteration of model `m`, bit for bit, the work kept from sweep to sweep: the literal iteration's own tables,
// then tables flat at one point (CertifiedWalksEqualTheLiteralOnes).
void expect_certified_walks_as_literal(const Model& m, const ::testing::Message& what) {
    const Calibration& c = m.calibration;
    const std::vector<double>& grid = m.grid.points;
    const std::int32_t nk = m.nk();
    const std::vector<double>& z = m.chain.z;
    ValueSweepWork work = make_value_sweep_work(m, SolverSettings{});
    auto same_sweep = [&](std::int32_t sweep, const Table& value) { return expect_same_sweep(m, work, sweep, value); };
    Table value = make_table(nk, c.nz, vfi_nolabor_start(m));
    std::int32_t sweep = 1;
    for (; sweep <= 30; ++sweep) {
        SCOPED_TRACE(::testing::Message(what) << ", sweep " << sweep);
        value = same_sweep(sweep, value);
    }
    // Flat at point `at` of state 1 over candidates from..to: each value
    // there is the one at `from` less the payoff's fall.
    const PayoffConstants pay = payoff_constants(m);
    std::mt19937 rng(static_cast<unsigned>(c.tau * 10));
    for (const std::int32_t at : {20, 76, 130})
        for (const int ulps : {0, 3}) {
            Table flat = value;
            const double resources = resources_nolabor(m, grid[at - 1], z[0]);
            const std::int32_t from = 5, to = nk - 5;
            std::uniform_int_distribution<int> wobble(-ulps, ulps);
            for (std::int32_t l = from; l <= to; ++l) {
                const double fall =
                    scaled_payoff(pay, resources - grid[from - 1]) - scaled_payoff(pay, resources - grid[l - 1]);
                for (std::int32_t s = 1; s <= c.nz; ++s) {
                    double v = value(from, s) + fall / c.beta;
                    for (int u = wobble(rng); u != 0; u += (u > 0 ? -1 : 1))
                        v = std::nextafter(v, u > 0 ? HUGE_VAL : -HUGE_VAL);
                    flat(l, s) = v;
                }
            }
            SCOPED_TRACE(::testing::Message(what)
                         << ", flat at point " << at << ", noise " << ulps << " ulps, sweep " << sweep);
            same_sweep(sweep++, flat);
        }
}

TEST(ValueSweepNolabor, FastSweepEqualsTheLiteralOne) {
    const std::vector<double> grid = model().grid.points;
    std::vector<double> uneven = grid;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(0.02, 0.09);
    for (std::size_t i = 1; i < uneven.size(); ++i) uneven[i] = uneven[i - 1] + step(rng);

    Table with_holes = shaped_values(grid, 1e-5, 3);
    with_holes(40, 7) = std::numeric_limits<double>::quiet_NaN();
    with_holes(90, 21) = std::numeric_limits<double>::infinity();
    with_holes(91, 22) = -std::numeric_limits<double>::infinity();
    with_holes(150, 41) = std::numeric_limits<double>::quiet_NaN();

    std::vector<double> unsorted = grid;
    std::swap(unsorted[60], unsorted[61]);

    struct Case {
        const char* name;
        std::vector<double> grid;
        Table value;
    };
    const std::vector<Case> cases = {
        {"the constant starting table", grid, make_table(150, nz, initial_value_vfi_nolabor)},
        {"a smooth table", grid, shaped_values(grid, 0.0, 1)},
        {"a noisy, non-concave table", grid, shaped_values(grid, 2e-4, 2)},
        {"an uneven grid", uneven, shaped_values(uneven, 1e-6, 4)},
        {"entries that are not finite", grid, with_holes},
        {"a grid out of order", unsorted, shaped_values(unsorted, 0.0, 5)},
    };
    for (const Case& c : cases) {
        for (const std::int32_t sweep : {1, 2, 9}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", sweep " << sweep);
            expect_same_sweep(sweep, c.grid, c.value);
        }
    }
}

// Other utilities take the payoffs through bounds (series, tangents), and
// real powers only where the bounds leave a comparison open: every decision must still be the literal one. The work is
// kept from sweep to sweep, as a run keeps it, so that what it records in one
// sweep serves the next: the same table several times (the refinements repeat
// their paths and take the kept payoffs), then tables that move the paths.
// Memory budgets (payoff_memory_mb): nothing kept, part of the refinements'
// records, all of them.
TEST(ValueSweepNolabor, FastSweepEqualsTheLiteralOneForOtherUtilities) {
    const std::vector<double> grid = model().grid.points;
    struct Utility {
        const char* name;
        double tau;
        double beta;
    };
    const Utility utilities[] = {
        {"tau 1.5", 1.5, calibration.beta}, {"log utility", 1.0, calibration.beta},
        {"tau 3", 3.0, calibration.beta},   {"tau 0.5", 0.5, calibration.beta},
        {"tau 8.5", 8.5, calibration.beta}, {"tau 10 (exact powers only)", 10.0, calibration.beta},
        {"tau 1.5, beta 0.95", 1.5, 0.95},
    };
    for (const Utility& u : utilities) {
        const bool all_budgets = u.tau == 1.5 && u.beta == calibration.beta;
        for (const std::int64_t megabytes :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, default_payoff_memory_mb}) {
            if (!all_budgets && megabytes != default_payoff_memory_mb) continue;
            // Other betas, too, on the baseline's grid.
            const Model m = testing::with_grid(model_with(u.tau, u.beta), grid);
            SolverSettings settings;
            settings.payoff_memory_mb = megabytes;
            ValueSweepWork work = make_value_sweep_work(m, settings);
            SCOPED_TRACE(::testing::Message() << "payoff_memory_mb " << megabytes);
            std::int32_t sweep = 1;
            for (const double noise : {0.0, 0.0, 1e-9, 1e-6, 2e-4}) {
                for (const unsigned seed : {1u, 2u}) {
                    SCOPED_TRACE(::testing::Message() << u.name << ", noise " << noise << ", sweep " << sweep);
                    expect_same_sweep(m, work, sweep, shaped_values(grid, noise, seed));
                    ++sweep;
                }
            }
            Table with_holes = shaped_values(grid, 1e-5, 3);
            with_holes(40, 1) = std::numeric_limits<double>::quiet_NaN();
            with_holes(90, 21) = std::numeric_limits<double>::infinity();
            SCOPED_TRACE(::testing::Message() << u.name << ", entries that are not finite");
            expect_same_sweep(m, work, sweep, with_holes);
        }
    }
}

// From sweep 2 on, the walks of a block's later capital points start past the
// candidates an earlier point's walk certified to improve for them too
// (WalkChain). Rises of the value from one candidate to the next of every size, from
// far below to far above the fall of the payoff there, stop the walks of some
// points of a block and not those of the points with more resources (whose
// payoff falls less): each must stop where its literal walk does.
TEST(ValueSweepNolabor, WalksAlongABlockEqualTheLiteralOnes) {
    constexpr std::int32_t nk = 150;
    const std::vector<double> grid = model().grid.points;
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::int32_t> where(2, nk);
    std::uniform_real_distribution<double> exponent(-9.0, -2.0);
    // With noise, too, where the choices of neighbouring points cross.
    for (const std::int32_t flats : {3, 12, 40, 100})
        for (const double noise : {0.0, 1e-5, 1e-4}) {
        Table value = shaped_values(grid, noise, static_cast<unsigned>(flats));
        for (std::int32_t f = 0; f < flats; ++f) {
            const std::int32_t l = where(rng);
            const double rise = std::pow(10.0, exponent(rng));
            for (std::int32_t s = 1; s <= nz; ++s) value(l, s) = value(l - 1, s) + rise;
        }
        for (const std::int32_t sweep : {2, 5}) {
            SCOPED_TRACE(::testing::Message() << flats << " small rises, noise " << noise << ", sweep " << sweep);
            expect_same_sweep(sweep, grid, value);
        }
    }
}

// From sweep 2 on every walk starts past candidates certified to improve, by
// an earlier point of its block or by the payoff's tangent against the
// expectation's slopes, so the certificates must never take a candidate the
// literal walk would not. Models whose walks are long in every state (few
// states far apart) or only in the first (states close together), every
// utility form, on a grid the lane blocks do not divide; the work kept from
// sweep to sweep as a run keeps it (the walks guess from the sweep before).
// Tables: the literal iteration's own, sweep after sweep; then tables whose
// values at one point are flat over a stretch of candidates (gains of a few
// roundings, and ties), so that the points around it stop anywhere in the
// stretch, with and without noise of a few units in the last place.
TEST(ValueSweepNolabor, CertifiedWalksEqualTheLiteralOnes) {
    constexpr std::int32_t nk = 151;
    struct Shape {
        const char* name;
        std::int32_t nz;
        double sigma;
    };
    const Shape shapes[] = {{"5 states far apart", 5, 0.02}, {"5 states close together", 5, 0.0021857492994394397}};
    const double taus[] = {1.0, 2.0, 1.5, 3.0, 0.5};
    for (const Shape& shape : shapes)
        for (const double tau : taus) {
            Calibration c = calibration;
            c.tau = tau;
            c.delta = 1.0;
            c.alpha = 0.3333333333333333;
            c.beta = 0.95;
            c.nz = shape.nz;
            c.nk = nk;
            c.sigma = shape.sigma;
            c.grid_coverage = 0.5;
            const Model m = build_model(c, ModelVariant::NoLabor);
            // The model's grid, and the same with a cluster of points a few
            // units in the last place apart, whose resources differ by no more
            // than the rounding of their values.
            std::vector<double> clustered = m.grid.points;
            for (std::int32_t i = 70; i < 82; ++i)
                clustered[i] = std::nextafter(std::nextafter(std::nextafter(clustered[i - 1], HUGE_VAL), HUGE_VAL),
                                              HUGE_VAL);
            expect_certified_walks_as_literal(m, ::testing::Message() << shape.name << ", tau " << tau);
            expect_certified_walks_as_literal(testing::with_grid(m, clustered), ::testing::Message()
                                                                                    << shape.name << ", tau " << tau
                                                                                    << ", clustered grid");
        }
}

// Where the payoff's exponent 1-tau is -999 or less the certificates do not
// apply (gain_payoff), and every walk compares candidate by candidate: the
// sweeps must still be the literal ones. Consumption near 1 keeps the payoffs
// finite around the steady state.
TEST(ValueSweepNolabor, WalksWithoutCertificatesEqualTheLiteralOnes) {
    Calibration c = calibration;
    c.tau = 1000.5;
    c.beta = 0.95;
    c.delta = 0.2;
    c.nz = 5;
    c.nk = 151;
    const Model m = build_model(c, ModelVariant::NoLabor);
    EXPECT_FALSE(make_value_sweep_work(m, SolverSettings{}).certified_walks);
    expect_certified_walks_as_literal(m, ::testing::Message() << "tau " << c.tau);
}

// The budgets above split as intended: 1 MB holds part of the refinements'
// records, 2 MB all of them and the walks' payoffs near their stops (which
// take what the records leave).
TEST(ValueSweepNolabor, StoresOfOtherUtilitiesStayWithinTheirBudget) {
    const std::size_t pairs = static_cast<std::size_t>((150 + refine_lanes - 1) / refine_lanes) * nz;
    for (const std::int64_t megabytes : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, default_payoff_memory_mb}) {
        SCOPED_TRACE(::testing::Message() << "payoff_memory_mb " << megabytes);
        SolverSettings settings;
        settings.payoff_memory_mb = megabytes;
        const ValueSweepWork work = make_value_sweep_work(model_with(1.5, calibration.beta), settings);
        const std::size_t paths = work.refinement_paths.kept;
        const WalkPayoffs& walks = work.walk_payoffs;
        const std::size_t used = paths * refinement_record_bytes(work.refinement_paths.steps) +
                                 walks.base.size() * sizeof(std::int32_t) + walks.payoff.size() * sizeof(double);
        EXPECT_LE(used, static_cast<std::size_t>(megabytes) << 20);
        EXPECT_EQ(paths == 0, megabytes == 0);
        EXPECT_EQ(paths < pairs, megabytes < 2);
        EXPECT_EQ(walks.base.empty(), megabytes < 2);
        EXPECT_TRUE(work.certified_walks);
    }
    // The default calibration keeps nothing: its payoff is a reciprocal.
    const ValueSweepWork tau_two = make_value_sweep_work(model(), SolverSettings{});
    EXPECT_EQ(tau_two.refinement_paths.kept, 0u);
    EXPECT_TRUE(tau_two.walk_payoffs.base.empty());
}

TEST(ValueSweepNolabor, FirstSweepChoosesGridPointsOnly) {
    const std::vector<double>& grid = model().grid.points;
    const Table value = make_table(150, nz, initial_value_vfi_nolabor);
    Table new_value = make_table(150, nz), policy = make_table(150, nz, -1.0);
    ValueSweepWork work = make_value_sweep_work(model(), SolverSettings{});
    value_sweep_nolabor(work, 1, value, new_value, policy);
    for (const double k : policy.data) EXPECT_TRUE(std::binary_search(grid.begin(), grid.end(), k)) << k;
}

}  // namespace
}  // namespace growth::vfi_nolabor
