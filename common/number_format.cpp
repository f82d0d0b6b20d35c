#include "common/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace growth {

namespace {

// Room for the integer digits of the largest double (309) and the point.
constexpr int max_integer_digits = 310;
// Fields up to this many decimals are rendered on the stack.
constexpr int stack_decimals = 64;

// Makes room for `width` characters at the end of `out` and returns where they start.
char* grow(std::string& out, int width) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(width));
    return out.data() + start;
}

void fill_asterisks(char* field, int width) { std::memset(field, '*', static_cast<std::size_t>(width)); }

// `text` right-aligned in `width` columns; the caller guarantees it fits.
void right_align(char* field, int width, const char* text, int length) {
    const int pad = width - length;
    std::memset(field, ' ', static_cast<std::size_t>(pad));
    std::memcpy(field + pad, text, static_cast<std::size_t>(length));
}

// The words the Fortran run time prints for non-finite values: the long form
// when it fits, "Inf" when only that fits, asterisks when not even that does.
void write_non_finite(char* field, int width, double value) {
    const char* word = nullptr;
    if (std::isnan(value)) {
        word = "NaN";
    } else if (value > 0) {
        word = width >= 8 ? "Infinity" : "Inf";
    } else {
        word = width >= 9 ? "-Infinity" : "-Inf";
    }
    const int length = static_cast<int>(std::strlen(word));
    if (length > width) {
        fill_asterisks(field, width);
    } else {
        right_align(field, width, word, length);
    }
}

// Fw.d of a finite value into exactly `width` characters at `field`.
// `digits` holds the rounded magnitude as "I.F" (or "I" when d is 0).
void lay_out_fixed(char* field, int width, int decimals, bool negative, const char* digits, int length) {
    const int integer_length = decimals == 0 ? length : length - decimals - 1;
    const bool zero_integer = integer_length == 1 && digits[0] == '0';
    int needed = (negative ? 1 : 0) + integer_length + 1 + decimals;
    int skip = 0;
    // The '0' before the point is the one character that may give way, and only
    // while decimals remain to show the value.
    if (needed > width && zero_integer && decimals > 0) {
        skip = 1;
        --needed;
    }
    if (needed > width) {
        fill_asterisks(field, width);
        return;
    }
    char* p = field;
    const int pad = width - needed;
    std::memset(p, ' ', static_cast<std::size_t>(pad));
    p += pad;
    if (negative) *p++ = '-';
    std::memcpy(p, digits + skip, static_cast<std::size_t>(integer_length - skip));
    p += integer_length - skip;
    *p++ = '.';
    if (decimals > 0) std::memcpy(p, digits + integer_length + 1, static_cast<std::size_t>(decimals));
}

void write_fixed(char* field, int width, double value, int decimals) {
    if (!std::isfinite(value)) {
        write_non_finite(field, width, value);
        return;
    }
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::array<char, max_integer_digits + 2 + stack_decimals> stack_buffer;
    std::vector<char> heap_buffer;
    char* begin = stack_buffer.data();
    char* end = begin + stack_buffer.size();
    if (decimals > stack_decimals) {
        heap_buffer.resize(static_cast<std::size_t>(max_integer_digits + 2 + decimals));
        begin = heap_buffer.data();
        end = begin + heap_buffer.size();
    }
    const std::to_chars_result result = std::to_chars(begin, end, magnitude, std::chars_format::fixed, decimals);
    lay_out_fixed(field, width, decimals, negative, begin, static_cast<int>(result.ptr - begin));
}

// Decimal exponent of `magnitude` once rounded to `significant` digits.
int rounded_exponent(double magnitude, int significant) {
    char buffer[48];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, significant - 1);
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<std::size_t>(result.ptr - buffer)));
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
    return exponent;
}

// ESw.dEe: one digit, the point, d digits, 'E', the exponent's sign and e digits.
void write_scientific(char* field, int width, double value, int decimals, int exponent_digits) {
    const bool negative = std::signbit(value);
    char digits[48];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::scientific, decimals);
    const char* e = static_cast<const char*>(std::memchr(digits, 'e', static_cast<std::size_t>(result.ptr - digits)));
    const char exponent_sign = e[1];
    const char* exponent = e + 2;
    const int given_exponent_digits = static_cast<int>(result.ptr - exponent);

    char text[64];
    char* p = text;
    if (negative) *p++ = '-';
    const int mantissa_length = static_cast<int>(e - digits);
    std::memcpy(p, digits, static_cast<std::size_t>(mantissa_length));
    p += mantissa_length;
    *p++ = 'E';
    *p++ = exponent_sign;
    for (int i = given_exponent_digits; i < exponent_digits; ++i) *p++ = '0';
    std::memcpy(p, exponent, static_cast<std::size_t>(given_exponent_digits));
    p += given_exponent_digits;
    const int length = static_cast<int>(p - text);
    if (length > width) {
        fill_asterisks(field, width);
    } else {
        right_align(field, width, text, length);
    }
}

// The free-form rule shared by doubles and 4-byte reals: fixed form with
// `significant` digits when the value rounds into [0.1, 10^significant), then
// `trailing` blanks; otherwise scientific form with one more digit.
void write_free_number(char* field, double value, int significant, double lower, double upper, int trailing,
                       int exponent_digits) {
    const int width = 4 + significant + trailing;
    if (!std::isfinite(value)) {
        write_non_finite(field, width, value);
        return;
    }
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || magnitude < lower || magnitude >= upper) {
        write_scientific(field, width, value, significant, exponent_digits);
        return;
    }
    const int exponent = rounded_exponent(magnitude, significant);
    const int integer_digits = exponent >= 0 ? exponent + 1 : 0;
    write_fixed(field, width - trailing, value, significant - integer_digits);
    std::memset(field + width - trailing, ' ', static_cast<std::size_t>(trailing));
}

}  // namespace

void append_integer(std::string& out, std::int64_t value, int width) {
    if (width <= 0) return;
    char* field = grow(out, width);
    char digits[24];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    const int length = static_cast<int>(result.ptr - digits);
    if (length > width) {
        fill_asterisks(field, width);
    } else {
        right_align(field, width, digits, length);
    }
}

void append_fixed(std::string& out, double value, int width, int decimals) {
    if (width <= 0) return;
    write_fixed(grow(out, width), width, value, decimals < 0 ? 0 : decimals);
}

void append_text_field(std::string& out, std::string_view text, int width) {
    if (width <= 0 || static_cast<std::size_t>(width) == text.size()) {
        out.append(text);
    } else if (static_cast<std::size_t>(width) > text.size()) {
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
        out.append(text);
    } else {
        out.append(text.substr(0, static_cast<std::size_t>(width)));
    }
}

void append_free_double(std::string& out, double value) {
    // The thresholds are those of rounding to 15 significant digits: a value
    // that rounds up to 0.1 is shown in fixed form, one that rounds up to 10^15
    // in exponent form.
    write_free_number(grow(out, free_double_width), value, 15, 0.1 - 0.5e-16, 1e15 - 0.5, 5, 3);
}

void append_free_integer(std::string& out, std::int32_t value) { append_integer(out, value, free_integer_width); }

void append_free_real(std::string& out, float value) {
    write_free_number(grow(out, free_real_width), static_cast<double>(value), 7, 0.1 - 0.5e-8, 1e7 - 0.5, 4, 2);
}

std::string format_integer(std::int64_t value, int width) {
    std::string out;
    append_integer(out, value, width);
    return out;
}

std::string format_fixed(double value, int width, int decimals) {
    std::string out;
    append_fixed(out, value, width, decimals);
    return out;
}

std::string format_text_field(std::string_view text, int width) {
    std::string out;
    append_text_field(out, text, width);
    return out;
}

std::string format_free_double(double value) {
    std::string out;
    append_free_double(out, value);
    return out;
}

std::string format_free_integer(std::int32_t value) {
    std::string out;
    append_free_integer(out, value);
    return out;
}

std::string format_free_real(float value) {
    std::string out;
    append_free_real(out, value);
    return out;
}

std::string format_fixed_printf(double value, int width, int decimals) {
    if (width <= 0) return {};
    if (std::isnan(value)) return width < 3 ? std::string(width, '*') : std::string(width - 3, ' ') + "NaN";
    if (std::isinf(value)) {
        std::string word = value > 0 ? (width >= 8 ? "Infinity" : "Inf") : (width >= 9 ? "-Infinity" : "-Inf");
        if (word.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
        return std::string(width - word.size(), ' ') + word;
    }
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, std::fabs(value));
    // A conversion the C library refuses fills the field as one too narrow does.
    if (length < 1) return std::string(width, '*');
    // The sign, then the digits written in place after it.
    const std::size_t sign = std::signbit(value) ? 1 : 0;
    const auto digits = static_cast<std::size_t>(length);
    std::string text(sign + digits + 1, '-');
    std::snprintf(text.data() + sign, digits + 1, "%.*f", decimals, std::fabs(value));
    text.resize(sign + digits);
    if (decimals == 0) text += '.';
    if (text.size() > static_cast<std::size_t>(width) && decimals > 0 && text.compare(sign, 2, "0.") == 0)
        text.erase(sign, 1);
    if (text.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

}  // namespace growth
