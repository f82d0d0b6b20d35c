/*
 * Checks how a layout text and a list of items become output records. parse_layout reads the
 * layout, formatted_lines returns the records as strings without line ends, and write_formatted
 * sends them to a sink with CRLF after each. The layout is worked through from left to right and
 * begun again while items remain; an item that does not suit its field raises
 * std::invalid_argument.
 */
#include "common/formatted.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace growth {
namespace {

using Lines = std::vector<std::string>;

// These vectors stand at namespace scope and before formatted_cases because the cases hold spans
// of them: a span owns nothing, so the values must exist first and last as long.
const std::vector<double> two_to_four = {2.0, 3.0, 4.0};
const std::vector<double> no_values;

struct FormattedCase {
    const char* what;
    const char* layout;
    std::vector<Item> items;
    Lines records;
};

// In the case "I2,2(F4.1)" the items 1, 1.0, 2.0 fill one pass; 3 then meets I2 again, not the
// group, and 3.0 ends the second record early. In the last case -999 just fits four characters,
// while 10000 needs five and gives four asterisks.
const std::vector<FormattedCase> formatted_cases = {
    {"no blank in front of a record", "F3.1", {1.5}, {"1.5"}},
    {"output stops at the first field without an item, blanks before it included",
     "A5,1X,F8.2,1X,A20",
     {" with", 1.0},
     {" with     1.00"}},
    {"blanks at the end of the layout are not written", "F5.1,3X", {1.0}, {"  1.0"}},
    {"blanks between fields are", "F5.1,3X,F5.1", {1.0, 2.0}, {"  1.0     2.0"}},
    {"blanks in front of the first field", "2X,F5.1", {1.0}, {"    1.0"}},
    {"the layout starts again while items remain",
     "2F5.1",
     {1.0, 2.0, 3.0, 4.0, 5.0},
     {"  1.0  2.0", "  3.0  4.0", "  5.0"}},
    {"an exact multiple leaves no empty record", "2F5.1", {1.0, 2.0, 3.0, 4.0}, {"  1.0  2.0", "  3.0  4.0"}},
    {"it starts again from its very beginning", "I2,2(F4.1)", {1, 1.0, 2.0, 3, 3.0}, {" 1 1.0 2.0", " 3 3.0"}},
    {"a slash ends the record", "F5.1,/,F5.1", {1.0, 2.0}, {"  1.0", "  2.0"}},
    {"a slash needs no commas", "F5.1/F5.1", {1.0, 2.0}, {"  1.0", "  2.0"}},
    {"two slashes leave an empty record", "F5.1,2/,F5.1", {1.0, 2.0}, {"  1.0", "", "  2.0"}},
    {"a slash reached before the stop is performed", "F5.1,/,F5.1", {1.0}, {"  1.0", ""}},
    {"blanks before a slash are dropped", "F5.1,3X,/,F5.1", {1.0, 2.0}, {"  1.0", "  2.0"}},
    {"a repeated group", "2(I3,F5.1)", {1, 1.5, 2, 2.5}, {"  1  1.5  2  2.5"}},
    {"no items: one empty record", "F5.1", {}, {""}},
    {"no items and only blanks: one empty record", "5X", {}, {""}},
    {"a 4-byte real under F", "F8.2", {1.5f}, {"    1.50"}},
    {"vectors count as their values",
     "3F5.1",
     {1.0, std::span<const double>(two_to_four), 5.0},
     {"  1.0  2.0  3.0", "  4.0  5.0"}},
    {"an empty vector is no item", "F5.1", {std::span<const double>(no_values), 1.0}, {"  1.0"}},
    {"texts cut and padded", "A3,A5,A", {"abcdef", "ab", "xyz"}, {"abc   abxyz"}},
    {"integers and asterisks", "I4,I4", {-999, 10000}, {"-999****"}},
};

TEST(Formatted, RecordSemantics) {
    for (const FormattedCase& c : formatted_cases) {
        SCOPED_TRACE(testing::Message() << c.what << " (" << c.layout << ")");
        EXPECT_EQ(formatted_lines(parse_layout(c.layout), c.items), c.records);
    }
}

TEST(Formatted, TableRowsRunOnAcrossRecords) {
    Table t = make_table(3, 2);
    for (std::int32_t i = 1; i <= 3; ++i) {
        for (std::int32_t j = 1; j <= 2; ++j) t(i, j) = 10.0 * i + j;
    }
    // The values run along the rows as 11, 12, 21, 22, 31, 32, and the layout, not the table, sets
    // the breaks: four fields put two rows in the first record, and the third row is left for a
    // short one.
    EXPECT_EQ(formatted_lines(parse_layout("4F5.1"), {Item::rows_of(t)}),
              (Lines{" 11.0 12.0 21.0 22.0", " 31.0 32.0"}));
    EXPECT_EQ(formatted_lines(parse_layout("2F5.1"), {Item::rows_of(t)}),
              (Lines{" 11.0 12.0", " 21.0 22.0", " 31.0 32.0"}));
}

TEST(Formatted, ItemsTheLayoutCannotTake) {
    const struct {
        const char* layout;
        std::vector<Item> items;
    } cases[] = {
        {"I4", {1.5}}, {"F5.1", {"a"}}, {"F5.1", {3}}, {"A5", {3}}, {"5X", {1.0}}, {"/", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_THROW(formatted_lines(parse_layout(c.layout), c.items), std::invalid_argument);
    }
}

TEST(Formatted, WritesRecordsWithCrLf) {
    std::string out;
    TextSink sink = memory_sink(out);
    write_formatted(sink, parse_layout("2F5.1"), {1.0, 2.0, 3.0});
    // The second call appends to the same string. Since the short record "  3.0" was already
    // closed with CRLF, x starts a record of its own.
    write_formatted(sink, parse_layout("A"), {"x"});
    EXPECT_EQ(out, "  1.0  2.0\r\n  3.0\r\nx\r\n");
}

}  // namespace
}  // namespace growth
