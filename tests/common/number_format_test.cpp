/*
 * Pins down, character by character, how numbers and text are rendered into fixed-width fields and
 * into the free forms that choose their own layout. Tables of hand-written expected strings cover
 * the boundaries, where one more digit, sign or rounding carry changes the result. Seeded random
 * sweeps then cover the values between: fixed fields are compared with a second renderer,
 * free-form doubles are read back and compared with the value rounded to the digits shown. The
 * last test checks that the appending variants extend a record in place.
 */
#include "common/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace growth {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// The tables also use this value negated, and both signs must print the same unsigned word, unlike
// infinity, whose minus sign is kept and takes a column.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// The width counts the whole field, including sign, point and leading blanks. So -0.5 with two
// decimals needs four columns as "-.50", and three columns give asterisks.
struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

// The boundaries of Fw.d: which '0' may give way, when asterisks appear, how
// ties and negative values that round to zero come out, and the words for
// non-finite values at every width (as the reference compiler prints them).
const FixedCase fixed_cases[] = {
    {0.5, 4, 2, "0.50"},
    {0.5, 3, 2, ".50"},
    {-0.5, 5, 2, "-0.50"},
    {-0.5, 4, 2, "-.50"},
    {-0.5, 3, 2, "***"},
    {-0.001, 5, 2, "-0.00"},
    {-0.001, 3, 2, "***"},
    {-0.0, 5, 2, "-0.00"},
    {0.0, 5, 2, " 0.00"},
    {0.0, 3, 1, "0.0"},
    {0.0, 2, 1, ".0"},
    {0.0, 1, 0, "*"},
    {0.0, 2, 0, "0."},
    {-0.0, 3, 0, "-0."},
    {0.4, 5, 0, "   0."},
    {-0.4, 5, 0, "  -0."},
    {2.5, 5, 0, "   2."},
    {3.5, 5, 0, "   4."},
    {0.25, 2, 1, ".2"},
    {0.25, 1, 0, "*"},
    {0.25, 2, 0, "0."},
    {-0.25, 2, 0, "**"},
    {0.96, 2, 1, "**"},
    {-0.96, 4, 1, "-1.0"},
    {0.125, 5, 2, " 0.12"},
    {0.375, 5, 2, " 0.38"},
    {0.0625, 8, 3, "   0.062"},
    {0.1875, 8, 3, "   0.188"},
    {0.005, 8, 2, "    0.01"},  // the double lies above the tie
    {0.015, 8, 2, "    0.01"},  // and this one below it
    {0.00048828125, 20, 10, "        0.0004882812"},
    {9.999999999951, 20, 10, "       10.0000000000"},
    {0.99999999996, 14, 10, "  1.0000000000"},
    {999999999.9999998, 20, 10, "999999999.9999997616"},
    {1e9, 20, 10, "********************"},
    {-99999999.99, 20, 10, "-99999999.9899999946"},
    {-1e8, 20, 10, "********************"},
    {99999.99999999, 14, 7, "100000.0000000"},
    {999999.99999996, 14, 7, "**************"},
    {1234.5, 16, 13, "****************"},
    {1e300, 20, 10, "********************"},
    {4.9e-324, 20, 10, "        0.0000000000"},
    {123.4, 5, 2, "*****"},
    {99.996, 5, 2, "*****"},
    {99.994, 5, 2, "99.99"},
    {nan_value, 2, 1, "**"},
    {nan_value, 3, 1, "NaN"},
    {-nan_value, 5, 2, "  NaN"},
    {inf, 2, 0, "**"},
    {inf, 3, 0, "Inf"},
    {inf, 7, 2, "    Inf"},
    {inf, 8, 2, "Infinity"},
    {inf, 20, 10, "            Infinity"},
    {-inf, 3, 0, "***"},
    {-inf, 4, 0, "-Inf"},
    {-inf, 8, 2, "    -Inf"},
    {-inf, 9, 2, "-Infinity"},
    {-inf, 14, 7, "     -Infinity"},
};

// Both renderers are held to the literal text here. The random comparison below only shows that
// they agree with each other, so an error common to both would surface only in this table.
TEST(FixedField, Boundaries) {
    for (const FixedCase& c : fixed_cases) {
        SCOPED_TRACE(testing::Message() << "F" << c.width << "." << c.decimals << " of " << c.value);
        EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.text);
        EXPECT_EQ(format_fixed_printf(c.value, c.width, c.decimals), c.text);
    }
}

// The to_chars rendering against the snprintf one over values of every size,
// raw bit patterns and the exact ties of each decimal count.
TEST(FixedField, EqualsPrintfRendering) {
    // The fixed seed makes a failure repeatable. Decimals, value and width all draw from this one
    // generator, so adding or moving a draw changes every later case.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> exponent(-14.0, 14.0);
    std::uniform_int_distribution<int> decimals(0, 16);
    std::uniform_int_distribution<int> width(1, 30);
    for (int n = 0; n < 200000; ++n) {
        double value = 0.0;
        const int d = decimals(random);
        switch (n % 3) {
            case 0:
                value = std::pow(10.0, exponent(random)) * (random() % 2 ? 1.0 : -1.0);
                break;
            case 1: {
                // Raw bits reach what the power-of-ten branch cannot: subnormals, NaNs, infinities
                // and magnitudes near the ends of the range.
                const std::uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
                break;
            }
            default:  // an odd multiple of 2^-(d+1): an exact tie at d decimals
                // With d = 2 and the odd number 3 this gives 3/8 = 0.375, halfway between 0.37 and
                // 0.38. The odd number stays below 200000, so the scaled double is exact and the
                // tie is real.
                value = std::ldexp(static_cast<double>(random() % 100000 * 2 + 1), -(d + 1));
                break;
        }
        const int w = width(random);
        ASSERT_EQ(format_fixed(value, w, d), format_fixed_printf(value, w, d))
            << "F" << w << "." << d << " of " << value;
    }
}

TEST(FixedField, LongFieldsAndManyDecimals) {
    // The text takes 82 columns, "1." and 80 decimals, which leaves 18 blanks out of 100.
    EXPECT_EQ(format_fixed(1.5, 100, 80), std::string(18, ' ') + "1.5" + std::string(79, '0'));
    EXPECT_EQ(format_fixed(-1e300, 320, 2).size(), 320u);
    EXPECT_EQ(format_fixed(-1e300, 320, 2).substr(15, 5), "-1000");  // 301 digits, point, 2 decimals
    // Even with no decimals the point is kept, as the last character.
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::max(), 320, 0).back(), '.');
}

struct IntegerCase {
    std::int64_t value;
    int width;
    const char* text;
};

// The sign takes a column: -999 just fills four, while -1000 needs five and turns the whole field
// into asterisks.
TEST(IntegerField, WidthsAndOverflow) {
    const IntegerCase cases[] = {
        {0, 1, "0"},
        {7, 4, "   7"},
        {-7, 4, "  -7"},
        {9999, 4, "9999"},
        {10000, 4, "****"},
        {-999, 4, "-999"},
        {-1000, 4, "****"},
        {INT32_MAX, 12, "  2147483647"},
        {INT32_MIN, 12, " -2147483648"},
        {INT32_MIN, 10, "**********"},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "I" << c.width << " of " << c.value);
        EXPECT_EQ(format_integer(c.value, c.width), c.text);
    }
}

// Short text is padded on the left, long text loses its right end, and width 0 means the text's
// own length, not an empty field.
TEST(TextField, PadsOrCuts) {
    EXPECT_EQ(format_text_field("abcdef", 3), "abc");
    EXPECT_EQ(format_text_field("abc", 6), "   abc");
    EXPECT_EQ(format_text_field("abc", 3), "abc");
    EXPECT_EQ(format_text_field("abc", 0), "abc");
    EXPECT_EQ(format_text_field("", 2), "  ");
}

struct FreeCase {
    double value;
    const char* text;
};

// Where the free-form double changes between its forms and how many decimals
// the fixed form keeps after a rounding carry.
TEST(FreeDouble, FormBoundaries) {
    const FreeCase cases[] = {
        {0.1, "  0.100000000000000     "},
        {0.09999999999999999, "  0.100000000000000     "},  // rounds up to 0.1 at 15 digits
        {0.0999999999999999, "  9.999999999999989E-002"},
        // The switch point 0.1 - 0.5e-16 is itself the double 0.09999999999999995:
        // it takes the fixed form, the double below it the exponent form.
        {0.09999999999999995, "  0.100000000000000     "},
        {-0.09999999999999995, " -0.100000000000000     "},
        {0.09999999999999994, "  9.999999999999994E-002"},
        {0.9999999999999999, "   1.00000000000000     "},
        {9.999999999999998, "   10.0000000000000     "},
        {123456.789, "   123456.789000000     "},
        {-123456.789, "  -123456.789000000     "},
        {999999999999999.4, "   999999999999999.     "},
        {999999999999999.5, "  9.999999999999995E+014"},
        {1e15, "  1.000000000000000E+015"},
        {-1e-300, " -1.000000000000000E-300"},
        {4.9e-324, "  4.940656458412465E-324"},
        {-0.0, " -0.000000000000000E+000"},
        {-1.7976931348623157e308, " -1.797693134862316E+308"},
        {nan_value, "                     NaN"},
        {inf, "                Infinity"},
        {-inf, "               -Infinity"},
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(format_free_double(c.value), c.text);
        // Checks the table as well: an expected string typed with a blank too many or too few
        // cannot pass both lines.
        EXPECT_EQ(format_free_double(c.value).size(), 24u);
    }
}

// Every finite double shows 15 significant digits in fixed form or 16 in
// exponent form, and reads back as the value rounded to that many digits.
TEST(FreeDouble, ReadsBackAtItsPrecision) {
    std::mt19937_64 random(7);
    for (int n = 0; n < 100000; ++n) {
        double value = 0.0;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        // Raw bit patterns rarely fall between 0.1 and 1e15, where the fixed form applies. Every
        // second value is therefore reduced to a significand in [1, 2) and rescaled by 2^-60 to
        // 2^58.
        if (n % 2 == 0) value = std::ldexp(std::fabs(value) / std::pow(2.0, std::ilogb(value)), n % 120 - 60);
        // Must follow the rescaling, which turns a zero or an infinity into NaN.
        if (!std::isfinite(value)) continue;
        const std::string text = format_free_double(value);
        ASSERT_EQ(text.size(), 24u);
        const bool exponent_form = text.find('E') != std::string::npos;
        char rounded[64];
        // The precision counts digits after the point, so 15 gives the 16 significant digits of
        // the exponent form and 14 gives the 15 of the fixed form.
        std::snprintf(rounded, sizeof rounded, "%.*e", exponent_form ? 15 : 14, value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(rounded, nullptr)) << text << " for " << value;
        if (!exponent_form) {
            // The fixed form leaves blank the five columns that an exponent such as "E-002" would
            // fill, so both forms end at column 24.
            EXPECT_EQ(text.substr(19), "     ");
        }
    }
}

// Single precision uses 15 columns, with 7 significant digits in fixed form and 8 in exponent
// form. Hence 1234567 stays fixed while 12345678 switches, and zero takes the exponent form.
TEST(FreeReal, FormsAndWidth) {
    const std::pair<float, const char*> cases[] = {
        {1.5f, "   1.500000    "},       {-0.25f, " -0.2500000    "},
        {1234567.0f, "   1234567.    "}, {12345678.0f, "  1.2345678E+07"},
        {0.0f, "  0.0000000E+00"},       {0.001f, "  1.0000000E-03"},
        {-0.0625f, " -6.2500000E-02"},   {std::numeric_limits<float>::infinity(), "       Infinity"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(testing::Message() << value);
        EXPECT_EQ(format_free_real(value), text);
    }
}

TEST(FreeInteger, IsI12) {
    EXPECT_EQ(format_free_integer(-5), "          -5");
    // The longest 32-bit value has 11 characters, so the 12 columns always leave a leading blank.
    EXPECT_EQ(format_free_integer(INT32_MIN), " -2147483648");
}

// The initial "x" must survive, and no separators are added: the blanks between items come from
// each field's own padding.
TEST(AppendForms, ExtendTheBuffer) {
    std::string record = "x";
    append_fixed(record, 2.5, 6, 1);
    append_integer(record, 12, 3);
    append_text_field(record, "ab", 3);
    append_free_double(record, 1.5);
    append_free_integer(record, 3);
    append_free_real(record, 1.5f);
    EXPECT_EQ(record, std::string("x") + "   2.5" + " 12" + " ab" + "   1.50000000000000     " + "           3" +
                          "   1.500000    ");
}

}  // namespace
}  // namespace growth
