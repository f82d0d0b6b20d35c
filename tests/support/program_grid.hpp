// The capital grid the whole-program tests run the programs on. The sanitizer
// and OpenMP test builds (SOLVER_TEST_NK, the compile definition
// PROGRAM_TEST_NK) give it as `--set nk=N`, which keeps their runs short; the
// release test build gives nothing and runs the programs as users do, on their
// default grid. The checks of the result files expect test_grid_nk() rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/calibration.hpp"

#ifndef PROGRAM_TEST_NK
#error "PROGRAM_TEST_NK: the grid of the program tests' runs, 0 for the programs' default"
#endif

namespace growth::testing {

inline constexpr std::int32_t test_grid_nk() {
    return PROGRAM_TEST_NK > 0 ? PROGRAM_TEST_NK : calibration.nk;
}

// The arguments that put a run on the tests' grid: none for the default grid.
inline std::vector<std::string> test_grid_args() {
    if (PROGRAM_TEST_NK <= 0) return {};
    return {"--set", "nk=" + std::to_string(PROGRAM_TEST_NK)};
}

// `args` after the grid's arguments: a later --set nk=... among them decides.
inline std::vector<std::string> on_test_grid(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = test_grid_args();
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace growth::testing
