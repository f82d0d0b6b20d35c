// The program tests set the seed of the simulated path, so that its mean
// Euler error is a figure of the run like any other, the same in every build:
// the means printed with seed 7 on the grids the test builds use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace growth::testing {

inline std::vector<std::string> seeded_path(std::vector<std::string> args) {
    args.insert(args.end(), {"--set", "seed=7"});
    return args;
}

// Without a printed mean for the grid, the bound every seed meets.
inline void expect_seeded_mean(const std::string& program, std::int32_t nk, double mean, double bound) {
    static const std::map<std::pair<std::string, std::int32_t>, double> printed = {
        {{"vfi_nolabor", 200}, -4.19850990951644}, {{"vfi_nolabor", 1000}, -4.32621799223639},
        {{"egm_nolabor", 200}, -4.77588303404414}, {{"egm_nolabor", 1000}, -4.78809797827327},
        {{"vfi_labor", 200}, -3.89784674046312},   {{"vfi_labor", 1000}, -4.18267422453420},
    };
    const auto known = printed.find({program, nk});
    if (known != printed.end())
        EXPECT_EQ(mean, known->second) << program << " at " << nk << " points";
    else
        EXPECT_LT(mean, bound) << program << " at " << nk << " points";
}

}  // namespace growth::testing
