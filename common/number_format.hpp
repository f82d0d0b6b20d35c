// Field renderings of the edit descriptors and of free-form numbers.
//
// Every rendering rounds the exact binary value to nearest (an exact tie goes to
// the even digit, as the Fortran run time of the reference compiler does). A
// negative value keeps its '-' also when it rounds to zero, and so does -0.0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace growth {

// Widths of the free-form fields.
inline constexpr int free_integer_width = 12;
inline constexpr int free_double_width = 24;
inline constexpr int free_real_width = 15;

// Iw: right-aligned decimal, w asterisks if it does not fit.
std::string format_integer(std::int64_t value, int width);
// Fw.d: fixed point with d decimals, rounded to nearest, right-aligned;
// w asterisks if it does not fit. Non-finite values print NaN, Infinity,
// -Infinity right-aligned (Inf / -Inf when the field is narrower than the word,
// asterisks when it is narrower than that).
std::string format_fixed(double value, int width, int decimals);
// Aw: w > L pads on the left, w < L keeps the first w characters; w = 0 is the
// text itself (the descriptor A without a width).
std::string format_text_field(std::string_view text, int width);
// Free-form double, 24 columns: F19.(15-s) and 5 blanks, or ES24.15E3.
// Non-finite values are the word right-aligned in the 24 columns.
std::string format_free_double(double value);
// Free-form 32-bit integer: I12.
std::string format_free_integer(std::int32_t value);
// Free-form 4-byte real, 15 columns: F11.(7-s) and 4 blanks, or ES15.7E2.
std::string format_free_real(float value);

// The same renderings appended to `out`: the record writers build each record
// in one reused buffer, so a field costs no allocation of its own.
void append_integer(std::string& out, std::int64_t value, int width);
void append_fixed(std::string& out, double value, int width, int decimals);
void append_text_field(std::string& out, std::string_view text, int width);
void append_free_double(std::string& out, double value);
void append_free_integer(std::string& out, std::int32_t value);
void append_free_real(std::string& out, float value);

// Fw.d built on snprintf, the plain form the to_chars rendering above must equal
// (tests hold the two against each other).
std::string format_fixed_printf(double value, int width, int decimals);

}  // namespace growth
