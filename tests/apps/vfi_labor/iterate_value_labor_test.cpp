// The fast value iteration against its literal form: the same tables bit for
// bit and the same transcript, on grids fine enough not to cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <unistd.h>

#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "common/calibration.hpp"
#include "common/capital_grid.hpp"
#include "common/shock_chain.hpp"
#include "common/solver_error.hpp"
#include "common/table.hpp"
#include "common/text_sink.hpp"

namespace growth {
namespace {

struct Problem {
    ShockChain chain = make_shock_chain(calibration.nz);
    CapitalGrid grid;
    std::int32_t nk;

    explicit Problem(std::int32_t n) : nk(n) {
        compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, calibration.rho, calibration.sigma,
                            calibration.nz, calibration.tauchen_width);
        compute_capital_grid(grid, calibration.grid_coverage, nk, steady_state_labor.k_ss);
    }
};

struct Solution {
    Table value, g_k, g_c, g_l;
    std::string transcript;
};

using Solver = void (*)(TextSink&, Table&, Table&, Table&, Table&, const double*, std::int32_t,
                        const std::vector<double>&, const Matrix&);

Solution solve(Solver solver, const Problem& problem) {
    Solution s{make_table(problem.nk, calibration.nz, initial_value_vfi_labor), make_table(problem.nk, calibration.nz),
               make_table(problem.nk, calibration.nz), make_table(problem.nk, calibration.nz), {}};
    TextSink console = memory_sink(s.transcript);
    solver(console, s.value, s.g_k, s.g_c, s.g_l, problem.grid.points.data(), problem.nk, problem.chain.z,
           problem.chain.transition);
    return s;
}

bool same_bits(const Table& a, const Table& b) {
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

TEST(IterateValueLabor, FastFormEqualsLiteralFormBitForBit) {
    const Problem problem(150);
    const Solution fast = solve(iterate_value_labor, problem);
    const Solution literal = solve(iterate_value_labor_literal, problem);
    EXPECT_TRUE(same_bits(fast.value, literal.value));
    EXPECT_TRUE(same_bits(fast.g_k, literal.g_k));
    EXPECT_TRUE(same_bits(fast.g_c, literal.g_c));
    EXPECT_TRUE(same_bits(fast.g_l, literal.g_l));
    EXPECT_EQ(fast.transcript, literal.transcript);
}

}  // namespace
}  // namespace growth
