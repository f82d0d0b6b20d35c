// An nk x nz table of doubles indexed (capital index, shock index) from 1.
// Stored by columns: column j (all capital points of shock state j) is
// contiguous, so it can be handed to the interpolation routines as one vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#ifdef SOLVER_CHECKED_INDEX
#include <cstdio>
#include <cstdlib>
#endif

namespace growth {

struct Table {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    std::vector<double> data;

    std::size_t offset(std::int32_t i, std::int32_t j) const {
#ifdef SOLVER_CHECKED_INDEX
        if (i < 1 || i > nk || j < 1 || j > nz) {
            std::fprintf(stderr, "table index (%d, %d) outside 1..%d x 1..%d\n", i, j, nk, nz);
            std::abort();
        }
#endif
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nk) + static_cast<std::size_t>(i - 1);
    }
    double& operator()(std::int32_t i, std::int32_t j) { return data[offset(i, j)]; }
    double operator()(std::int32_t i, std::int32_t j) const { return data[offset(i, j)]; }

    // Column j (1-based) as nk contiguous doubles.
    std::span<double> column(std::int32_t j) { return {data.data() + offset(1, j), static_cast<std::size_t>(nk)}; }
    std::span<const double> column(std::int32_t j) const {
        return {data.data() + offset(1, j), static_cast<std::size_t>(nk)};
    }
};

inline Table make_table(std::int32_t nk, std::int32_t nz, double fill = 0.0) {
    return Table{nk, nz, std::vector<double>(static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz), fill)};
}

// A square nz x nz matrix (the transition matrices) uses the same record:
// entry (j, m) is at (i = j, j = m).
using Matrix = Table;

}  // namespace growth
