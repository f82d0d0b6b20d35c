/*
 * Lays out lists of texts and numbers into records of at most 80 columns and compares them with
 * the exact records expected. The cases use fixed number fields and filler texts whose lengths put
 * the next item right at the record's edge or one column past it. Two further tests read the bytes
 * that a memory sink collects, to pin the line ends and the start of each call.
 */
#include "common/free_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace growth {
namespace {

using Lines = std::vector<std::string>;

const std::string d24 = "   1.50000000000000     ";  // the free-form field of 1.5
const std::string three_doubles = d24 + d24 + d24;   // 72 columns
const std::string i12 = "           1";
const std::string r15 = "   1.500000    ";

// Repeats the alphabet so that a cut shows where it fell: index 78 is 'a' again (3 * 26), so the
// second record of t80 holds the letter at index 79, 'b'.
std::string letters(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

struct AssemblyCase {
    const char* what;
    std::vector<Item> items;
    Lines lines;
};

// The leading blank counts towards the 80 columns: 1 + 55 + 24 = 80 lets a double fit, 56 does
// not; 1 + 64 + 15 and 1 + 67 + 12 do the same for a 4-byte real and an integer. Keep these
// objects above assembly_cases, which reads them during its own initialisation, as objects in one
// file are initialised in order of definition.
const std::string x55 = std::string(55, 'x');
const std::string x56 = std::string(56, 'x');
const std::string x64 = std::string(64, 'x');
const std::string x65 = std::string(65, 'x');
const std::string x67 = std::string(67, 'x');
const std::string a50 = std::string(50, 'a');
const std::string b40 = std::string(40, 'b');
const std::string t79 = letters(79);
const std::string t80 = letters(80);
const std::string t100 = letters(100);
const std::string t160 = letters(160);
const std::vector<double> no_values;

// Four different values make the order visible: by rows 2.5 comes second, by columns 3.5 would.
// Three fields take 72 columns, which sends 4.5 to a second record.
const Table two_by_two = [] {
    Table t = make_table(2, 2);
    t(1, 1) = 1.5;
    t(1, 2) = 2.5;
    t(2, 1) = 3.5;
    t(2, 2) = 4.5;
    return t;
}();

// Three doubles leave 8 columns, and a following text needs one of them for its separator. So 7
// letters fit, 8 are cut after the seventh, and 9, more than the columns left, move on whole.
const std::vector<AssemblyCase> assembly_cases = {
    {"a text alone gets one blank", {"abc"}, {" abc"}},
    {"text after text gets no separator", {"ab", "cd"}, {" abcd"}},
    {"a number after a text gets no separator", {"a", 1}, {" a" + i12}},
    {"a text after a number gets one", {1, "a"}, {i12 + " a"}},
    {"a number starting a record gets no blank", {1.5}, {d24}},
    {"a text that fits exactly after its separator", {1.5, 1.5, 1.5, "abcdefg"}, {three_doubles + " abcdefg"}},
    {"a text of exactly the remaining columns after a separator is split",
     {1.5, 1.5, 1.5, "abcdefgh"},
     {three_doubles + " abcdefg", " h"}},
    {"a longer text moves to a new record, the separator stays behind",
     {1.5, 1.5, 1.5, "abcdefghi"},
     {three_doubles + " ", " abcdefghi"}},
    {"text after text that does not fit moves on",
     {std::string_view(a50), std::string_view(b40)},
     {" " + a50, " " + b40}},
    {"a text of 79 characters fills a record", {std::string_view(t79)}, {" " + t79}},
    {"a text of 80 characters is split", {std::string_view(t80)}, {" " + t80.substr(0, 79), " " + t80.substr(79)}},
    {"a long text after another moves on, then splits",
     {"ab", std::string_view(t100)},
     {" ab", " " + t100.substr(0, 79), " " + t100.substr(79)}},
    {"each continuation of a split text starts with a blank",
     {std::string_view(t160)},
     {" " + t160.substr(0, 79), " " + t160.substr(79, 79), " " + t160.substr(158)}},
    {"a double that fits exactly", {std::string_view(x55), 1.5}, {" " + x55 + d24}},
    {"a double one column short moves on", {std::string_view(x56), 1.5}, {" " + x56, d24}},
    {"an integer that fits exactly", {std::string_view(x67), 1}, {" " + x67 + i12}},
    {"a 4-byte real takes 15 columns", {std::string_view(x64), 1.5f}, {" " + x64 + r15}},
    {"a 4-byte real one column short moves on", {std::string_view(x65), 1.5f}, {" " + x65, r15}},
    {"a text after a number ending at column 80 moves on", {std::string_view(x55), 1.5, "t"}, {" " + x55 + d24, " t"}},
    {"a text after a wrapped number", {1.5, 1.5, 1.5, 1.5, "a"}, {three_doubles, d24 + " a"}},
    {"an empty text still begins the record with a blank", {""}, {" "}},
    {"no items give one empty record", {}, {""}},
    {"an empty vector is no item", {"a", std::span<const double>(no_values), "b"}, {" ab"}},
    {"a table as one item runs row by row",
     {Item::rows_of(two_by_two)},
     {"   1.50000000000000        2.50000000000000        3.50000000000000     ", "   4.50000000000000     "}},
    {"the blank record item", {" "}, {"  "}},
};

TEST(FreeForm, AssemblyRules) {
    for (const AssemblyCase& c : assembly_cases) {
        SCOPED_TRACE(c.what);
        const Lines lines = free_form_lines(c.items);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 80u);
    }
}

TEST(FreeForm, EachRecordEndsWithCrLf) {
    std::string out;
    TextSink sink = memory_sink(out);
    // Four doubles need two records, so this one call also shows that a wrapped record gets the
    // same line end as the last one.
    write_free_form(sink, {1.5, 1.5, 1.5, 1.5});
    blank_record(sink);
    write_free_form(sink, {"End of the program"});
    EXPECT_EQ(out, three_doubles + "\r\n" + d24 + "\r\n" + "  \r\n" + " End of the program\r\n");
}

// Going on with the open record would give " ab", since text after text gets no separator.
TEST(FreeForm, EachCallBeginsANewRecord) {
    std::string out;
    TextSink sink = memory_sink(out);
    write_free_form(sink, {"a"});
    write_free_form(sink, {"b"});
    EXPECT_EQ(out, " a\r\n b\r\n");
}

}  // namespace
}  // namespace growth
