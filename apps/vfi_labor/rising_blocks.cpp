#include "apps/vfi_labor/rising_blocks.hpp"

#include <cmath>

namespace growth::vfi_labor {

namespace {

// Relative allowance for rounding: the differences and the sum of the test
// lose at most a few parts in 1e16 of the sizes involved.
constexpr double rounding_allowance = 1e-11;

}  // namespace

RiseSummary rise_summary(const double* x, std::int32_t count) {
    RiseSummary s{INFINITY, std::fabs(x[0]), x[count]};
    for (std::int32_t m = 0; m < count; ++m) {
        s.least_rise = least_of(s.least_rise, x[m + 1] - x[m]);
        const double size = std::fabs(x[m + 1]);
        if (size > s.largest_size || std::isnan(size)) s.largest_size = size;
    }
    if (std::isnan(s.largest_size)) s.least_rise = NAN;
    return s;
}

bool values_rise(const RiseSummary& payoffs, double expectations_least_rise, double expectations_largest_size) {
    const double rise = payoffs.least_rise + expectations_least_rise;
    const double size = std::fabs(payoffs.least_rise) + std::fabs(expectations_least_rise) + payoffs.largest_size +
                        expectations_largest_size;
    return rise - rounding_allowance * size > 0.0;
}

}  // namespace growth::vfi_labor
