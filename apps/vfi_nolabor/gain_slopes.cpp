#include "apps/vfi_nolabor/gain_slopes.hpp"

#include <algorithm>
#include <cmath>

namespace growth::vfi_nolabor {

namespace {

// Windows of up to 2^12 segments; a longer run is taken in pieces.
constexpr std::int32_t most_levels = 13;

// A float at most the exact slope, for a computed slope within 2^-50 of it
// (or 2^-1000 near zero): 2^-22 of it lower, the float nearest that (within
// 2^-24 of it, or 2^-150) is still below. -infinity for not a number and below
// the floats' range, the largest float above it. Branch-free, so that the
// loop over a column vectorizes.
inline float float_below(double slope) {
    double y = slope - std::fabs(slope) * 0x1p-22 - 0x1p-148;
    y = (y >= -0x1.fffffep+127) ? y : -HUGE_VAL;
    y = (y <= 0x1.fffffep+127) ? y : 0x1.fffffep+127;
    return static_cast<float>(y);
}

}  // namespace

GainSlopes make_gain_slopes(const double* grid, std::int32_t nk, std::int32_t nz) {
    GainSlopes s;
    s.nk = nk;
    s.nz = nz;
    s.levels = 1;
    while (s.levels < most_levels && (std::int32_t{1} << s.levels) <= nk) ++s.levels;
    s.inverse_steps.assign(static_cast<std::size_t>(nk), 0.0);
    double largest = 0.0;
    for (std::int32_t l = 2; l <= nk; ++l) {
        const double inverse = 1.0 / (grid[l - 1] - grid[l - 2]);
        s.inverse_steps[static_cast<std::size_t>(l - 1)] = inverse;
        largest = inverse > largest || !(inverse == inverse) ? inverse : largest;
    }
    // The step and its reciprocal round once each.
    s.largest_inverse_step = largest * (1.0 + 0x1p-49);
    s.minima.resize(static_cast<std::size_t>(nz));
    return s;
}

void fill_gain_slopes(GainSlopes& s, std::int32_t j, const double* e) {
    const std::int32_t nk = s.nk;
    std::vector<float>& levels = s.minima[static_cast<std::size_t>(j - 1)];
    if (levels.empty()) levels.resize(static_cast<std::size_t>(s.levels) * static_cast<std::size_t>(nk));
    float* level0 = s.level(j, 0);
    level0[0] = -HUGE_VALF;
    // The difference, the step, its reciprocal and the product round once
    // each: within 2^-50 of the exact slope.
    const double* inverse_steps = s.inverse_steps.data();
    for (std::int32_t l = 1; l < nk; ++l) level0[l] = float_below((e[l] - e[l - 1]) * inverse_steps[l]);
    for (std::int32_t q = 1; q < s.levels; ++q) {
        const float* below = s.level(j, q - 1);
        float* here = s.level(j, q);
        const std::int32_t half = std::int32_t{1} << (q - 1);
        const std::int32_t both = std::max(nk - half, 0);
        for (std::int32_t l = 0; l < both; ++l) here[l] = std::min(below[l], below[l + half]);
        for (std::int32_t l = both; l < nk; ++l) here[l] = below[l];
    }
}

double least_gain_slope(const GainSlopes& s, std::int32_t j, std::int32_t first, std::int32_t last) {
    // Positions first-1 .. last-1: two overlapping windows of the largest
    // level that fits, after as many of the widest level as the run needs.
    std::int32_t from = first - 1;
    const std::int32_t to = last - 1;
    const std::int32_t widest = s.levels - 1;
    float least = HUGE_VALF;
    for (;;) {
        const std::int32_t q = 31 - __builtin_clz(static_cast<unsigned>(to - from + 1));
        if (q <= widest) {
            const float* level = s.level(j, q);
            return std::min({least, level[from], level[to - (std::int32_t{1} << q) + 1]});
        }
        least = std::min(least, s.level(j, widest)[from]);
        from += std::int32_t{1} << widest;
    }
}

}  // namespace growth::vfi_nolabor
