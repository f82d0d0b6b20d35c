/*
 * Checks how a layout notation is turned into a flat list of fields, and which notations are
 * refused. Each accepted notation is parsed, written back as compact text and compared with the
 * expected expansion, so repeat counts and nested groups show fully unrolled: 2(A1,2(I1)) becomes
 * A1 I1 I1 A1 I1 I1. Refused ones must throw std::invalid_argument.
 */
#include "common/record_layout.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace growth {
namespace {

// The expansion as a compact text: I4 F20.10 A0 X3 /.
std::string expansion(const RecordLayout& layout) {
    std::string s;
    for (const FieldDescriptor& f : layout.fields) {
        if (!s.empty()) s += ' ';
        switch (f.kind) {
            case FieldDescriptor::Kind::Integer:
                s += 'I';
                s += std::to_string(f.width);
                break;
            case FieldDescriptor::Kind::Fixed:
                s += 'F';
                s += std::to_string(f.width);
                s += '.';
                s += std::to_string(f.decimals);
                break;
            case FieldDescriptor::Kind::Text:
                s += 'A';
                // An A without a width is stored with width 0 and prints as A0, although A0 itself
                // is refused as a notation.
                s += std::to_string(f.width);
                break;
            case FieldDescriptor::Kind::Blanks:
                s += 'X';
                s += std::to_string(f.width);
                break;
            case FieldDescriptor::Kind::NewRecord:
                s += "/";
                break;
        }
    }
    return s;
}

TEST(RecordLayout, Expansions) {
    const std::pair<const char*, const char*> cases[] = {
        {"F20.10", "F20.10"},
        {"3F5.2", "F5.2 F5.2 F5.2"},
        {"A17,1X,F8.2,1X,A20", "A17 X1 F8.2 X1 A20"},
        {"A11 I4 A18 F16.13", "A11 I4 A18 F16.13"},
        {"a11, i4, f5.0", "A11 I4 F5.0"},
        {"A", "A0"},
        {"2(I3,2X)", "I3 X2 I3 X2"},
        {"2(A1,2(I1))", "A1 I1 I1 A1 I1 I1"},
        {"(F5.1)", "F5.1"},
        {"F5.1/F5.1", "F5.1 / F5.1"},
        {"F5.1,2/,F5.1", "F5.1 / / F5.1"},
        {"F5.1 2/ F5.1", "F5.1 / / F5.1"},
        {"/", "/"},
        {" F5.1 , I2 ", "F5.1 I2"},
    };
    for (const auto& [notation, expanded] : cases) {
        SCOPED_TRACE(notation);
        const RecordLayout layout = parse_layout(notation);
        EXPECT_EQ(expansion(layout), expanded);
        // The layout keeps the notation exactly as written, with its blanks and lower-case
        // letters, even where the expansion normalizes them.
        EXPECT_EQ(layout.notation, notation);
    }
    EXPECT_EQ(parse_layout("41F20.10").fields.size(), 41u);
}

TEST(RecordLayout, MalformedNotations) {
    // Blanks may stand in for commas, but F5.1I2 has no separator at all. The last two are well
    // formed and fail on size: the nested counts multiply, 1000 x 1000 x 2 = 2000000 fields.
    const char* cases[] = {
        "",      "F20",   "F.5",   "F0.1",  "I",        "I0",          "A0",
        "X",     "0F5.1", "F5.1,", ",F5.1", "F5.1,,I2", "F5.1I2",      "2(F5.1",
        "F5.1)", "()",    "E12.4", "5",     "F5.1(",    "1000000(I1)", "1000(1000(2I1))",
    };
    for (const char* notation : cases) {
        SCOPED_TRACE(notation);
        EXPECT_THROW(parse_layout(notation), std::invalid_argument);
    }
}

}  // namespace
}  // namespace growth
