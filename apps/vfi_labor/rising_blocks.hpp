// Blocks of grid candidates over which a search's values are known to rise
// strictly, so that the search can pass over them without reading each one.
//
// A search walks up from its start index while every candidate's value
// payoff(m) + e(m) (e the discounted expectation) is above the one before;
// only the last of such a run matters (it becomes the best) and the first one
// that is not above. Over the pairs (m, m+1) of a block, the value's rise is at
// least the least rise of the payoffs plus the least rise of the expectations.
// The payoffs' least rise is a property of the point alone (payoffs do not
// change from sweep to sweep) and is kept with the point's band; the
// expectations' is formed once per sweep and shock state. When their sum is
// above what rounding can take away, every value of the block is above the one
// before it, as the candidate-by-candidate comparisons would find.
#pragma once

#include <cmath>
#include <cstdint>

namespace growth::vfi_labor {

// Block b holds the pairs (m, m+1) for m = rise_block b .. rise_block b +
// rise_block - 1: candidates rise_block b .. rise_block (b + 1), so that the
// last candidate of one block is the first of the next.
inline constexpr std::int32_t rise_block = 64;

// Of a sequence over one block: the least of its differences x(m+1) - x(m),
// the largest |x(m)| (not a number when any difference is not a number) and
// its last value (a search that passes over the block reads no other).
struct RiseSummary {
    double least_rise;
    double largest_size;
    double last;
};

// The summary of x[0..count] (count + 1 values, count pairs).
RiseSummary rise_summary(const double* x, std::int32_t count);

// The least of a and b, a not-a-number among them winning, so that no block
// of a table that went bad counts as rising.
inline double least_of(double a, double b) {
    return (b < a || std::isnan(b)) && !std::isnan(a) ? b : a;
}

// Whether the values payoff + e rise strictly over every pair of a block,
// given the block's summaries of the payoffs and of the expectations. Every
// difference and sum of doubles of size s errs by at most 2^-53 s; the
// allowance is far above that.
bool values_rise(const RiseSummary& payoffs, double expectations_least_rise, double expectations_largest_size);

}  // namespace growth::vfi_labor
