// Grid size of the programs, a build constant. Only the drivers include this
// header; every routine receives nk as an argument.
#pragma once

#include <cstdint>

#ifndef SOLVER_NK
#define SOLVER_NK 1000
#endif

namespace growth {
static constexpr std::int32_t nk_build = SOLVER_NK;
}
