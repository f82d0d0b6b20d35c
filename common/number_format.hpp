// Field renderings of the edit descriptors and of free-form numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace growth {

// Iw: right-aligned decimal, w asterisks if it does not fit.
std::string format_integer(std::int64_t value, int width);
// Fw.d: fixed point with d decimals, rounded to nearest, right-aligned;
// w asterisks if it does not fit. Non-finite values print NaN, Infinity,
// -Infinity right-aligned (Inf / -Inf when the field is narrower than the word).
std::string format_fixed(double value, int width, int decimals);
// Aw: w > L pads on the left, w < L keeps the first w characters.
std::string format_text_field(std::string_view text, int width);
// Free-form double, 24 columns: F19.(15-s) and 5 blanks, or ES24.15E3.
std::string format_free_double(double value);
// Free-form 32-bit integer: I12.
std::string format_free_integer(std::int32_t value);
// Free-form 4-byte real, 15 columns.
std::string format_free_real(float value);

}  // namespace growth
