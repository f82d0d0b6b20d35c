// Impulse responses against the closed form of the one model that has one:
// log utility and full depreciation, where log k' = log(alpha beta) + z +
// alpha log k holds exactly, so that the response of log capital follows
// r_k(t+1) = alpha r_k(t) + r_z(t) and log output, consumption and
// investment all move by r_z(t) + alpha r_k(t), with r_z(t) the difference of
// the chain's expected z after t periods from the two starting states.
#include "common/impulse_response.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/capital_lottery.hpp"
#include "common/chain_statistics.hpp"
#include "common/model.hpp"

namespace growth {
namespace {

struct ClosedForm {
    Model model;
    Policies policies;
};

ClosedForm log_utility_full_depreciation(ShockProcess process, std::int32_t nz) {
    Calibration c = calibration;
    c.delta = 1.0;
    c.tau = 1.0;
    c.nz = nz;
    ShockChoice shocks;
    shocks.process = process;
    ClosedForm f{build_model(c, ModelVariant::NoLabor, shocks), {}};
    f.policies = make_policies(f.model);
    const double ab = c.alpha * c.beta;
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= f.model.nk(); ++i) {
            const double y = std::exp(f.model.chain.z[j - 1]) * std::pow(f.model.grid.points[i - 1], c.alpha);
            f.policies.g_k(i, j) = ab * y;
            f.policies.g_c(i, j) = (1.0 - ab) * y;
        }
    return f;
}

// E[z_t | start in state s] for t = 0 .. periods-1.
std::vector<double> expected_z(const ShockChain& chain, std::int32_t s, std::int64_t periods) {
    const auto n = static_cast<std::int32_t>(chain.z.size());
    std::vector<double> p(n, 0.0), next(n), path;
    p[s - 1] = 1.0;
    for (std::int64_t t = 0; t < periods; ++t) {
        double e = 0.0;
        for (std::int32_t j = 0; j < n; ++j) e += p[j] * chain.z[j];
        path.push_back(e);
        for (std::int32_t m = 0; m < n; ++m) {
            next[m] = 0.0;
            for (std::int32_t j = 0; j < n; ++j) next[m] += p[j] * chain.transition(j + 1, m + 1);
        }
        p.swap(next);
    }
    return path;
}

TEST(ImpulseResponses, LogUtilityAndFullDepreciationFollowTheClosedForm) {
    for (const ShockProcess process : {ShockProcess::Tauchen, ShockProcess::Rouwenhorst}) {
        SCOPED_TRACE(shock_process_name(process));
        const ClosedForm f = log_utility_full_depreciation(process, 7);
        const Model& model = f.model;
        const ChainStatistics shocks = chain_statistics(model.chain);
        const CapitalLottery lottery = capital_lottery(f.policies.g_k, model.grid.points);
        const std::int64_t periods = 30;
        const ImpulseResponseFigures irf =
            impulse_responses(model, f.policies, lottery, shocks, model.steady_state.k_ss, periods);
        ASSERT_EQ(irf.names, (std::vector<std::string>{"y", "c", "i", "k"}));
        const std::vector<double> shocked = expected_z(model.chain, irf.shock_state, periods);
        const std::vector<double> base = expected_z(model.chain, irf.base_state, periods);
        const double alpha = model.calibration.alpha;
        double r_k = 0.0;
        for (std::int64_t t = 0; t < periods; ++t) {
            const double r_z = 100.0 * (shocked[t] - base[t]);
            const double r_y = r_z + alpha * r_k;
            // The lottery keeps the mean of capital, not of its log: a few
            // 1e-6 percent on responses of about 2 percent.
            EXPECT_NEAR(irf.responses[3][t], r_k, 1e-5) << "k, period " << t;
            EXPECT_NEAR(irf.responses[0][t], r_y, 1e-5) << "y, period " << t;
            EXPECT_NEAR(irf.responses[1][t], r_y, 1e-5) << "c, period " << t;
            EXPECT_NEAR(irf.responses[2][t], r_y, 1e-5) << "i, period " << t;
            r_k = alpha * r_k + r_z;
        }
        EXPECT_NEAR(irf.responses[3][0], 0.0, 1e-12);
        EXPECT_GT(irf.responses[0][0], 1.0);
    }
}

// The shock state: nearest to one standard deviation above the middle
// state's z, among the states above it, the lower on a tie.
TEST(ImpulseResponses, TheShockStateIsNearestToOneStandardDeviationAbove) {
    const struct {
        std::vector<double> z;
        double std;
        std::int32_t state;
    } cases[] = {
        {{-0.2, -0.1, 0.0, 0.1, 0.2}, 0.12, 4},
        {{-0.2, -0.1, 0.0, 0.1, 0.2}, 0.16, 5},
        {{-0.5, -0.25, 0.0, 0.25, 0.5}, 0.375, 4},  // an exact tie: the lower
        {{-0.3, 0.0, 0.3}, 0.05, 3},              // nearer to the middle state, but above it
        {{-0.1, 0.1}, 0.1, 2},                    // even nz: the middle state is the lower one
        {{-0.2, -0.1, 0.0, 0.1, 0.2, 0.3}, 0.1, 4},
    };
    for (const auto& c : cases) {
        ShockChain chain = make_shock_chain(static_cast<std::int32_t>(c.z.size()));
        chain.z = c.z;
        ChainStatistics stats;
        stats.std = c.std;
        EXPECT_EQ(shock_state(chain, stats), c.state) << "std " << c.std << ", " << c.z.size() << " states";
    }
}

}  // namespace
}  // namespace growth
