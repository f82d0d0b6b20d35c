/*
 * Expands a layout notation into a flat list of descriptors by recursive descent. parse_layout
 * upper-cases the text and passes one LayoutParser by reference through the helpers; its position
 * is the shared state, and each reading step moves it past what it consumed. parse_list deals with
 * separators and calls parse_element, which calls parse_list again for a parenthesised group.
 * Errors leave through fail as an exception, so a caller gets a complete layout or none.
 */
#include "common/record_layout.hpp"

#include <cctype>
#include <stdexcept>

namespace growth {

namespace {

// A layout expands to at most this many descriptors; anything longer is a
// mistake in the notation, not a record anyone means to write.
constexpr std::size_t max_fields = 1'000'000;
// Largest count, width or number of decimals. read_number tests it after each digit, so the value
// stops at 1,000,009 at most and cannot overflow a long.
constexpr long max_number = 100'000;

// The notation is a view of the caller's text, kept in its original case for error messages, so a
// parser must not outlive that text.
struct LayoutParser {
    std::string_view notation;
    std::string text;  // upper case
    std::size_t pos = 0;
};

[[noreturn]] void fail(const LayoutParser& parser, const std::string& reason) {
    throw std::invalid_argument("malformed record layout \"" + std::string(parser.notation) + "\": " + reason);
}

bool at_end(const LayoutParser& parser) { return parser.pos >= parser.text.size(); }
// The '\0' at the end lets callers compare the result without a bounds check of their own.
char peek(const LayoutParser& parser) { return at_end(parser) ? '\0' : parser.text[parser.pos]; }

bool at_digit(const LayoutParser& parser) {
    // The cast is needed because isdigit is undefined for a negative char.
    return !at_end(parser) && std::isdigit(static_cast<unsigned char>(parser.text[parser.pos])) != 0;
}

// A decimal number at the current position, or -1 if there is none.
long read_number(LayoutParser& parser) {
    if (!at_digit(parser)) return -1;
    long value = 0;
    while (at_digit(parser)) {
        value = value * 10 + (parser.text[parser.pos] - '0');
        if (value > max_number) fail(parser, "number too large");
        ++parser.pos;
    }
    return value;
}

void append_repeated(LayoutParser& parser, std::vector<FieldDescriptor>& fields,
                     const std::vector<FieldDescriptor>& unit, long count) {
    // The size is tested before anything is copied, so nested counts cannot use up memory first:
    // in "1000(1001(I1))" the inner group yields 1001 fields, and the outer 1,001,000 are refused.
    if (fields.size() + unit.size() * static_cast<std::size_t>(count) > max_fields) fail(parser, "layout too long");
    for (long r = 0; r < count; ++r) fields.insert(fields.end(), unit.begin(), unit.end());
}

// Declared ahead because lists and elements call each other.
std::vector<FieldDescriptor> parse_list(LayoutParser& parser, bool in_group);

// One list element: an optional count, then a descriptor, a group or '/'.
void parse_element(LayoutParser& parser, std::vector<FieldDescriptor>& fields) {
    // A missing count comes back as -1 and means one repetition, while a written 0 is an error.
    const long count = read_number(parser);
    if (count == 0) fail(parser, "a count must be positive");
    const long repeat = count < 0 ? 1 : count;
    const char c = peek(parser);
    if (at_end(parser)) fail(parser, "descriptor missing at the end");
    ++parser.pos;
    FieldDescriptor field{FieldDescriptor::Kind::NewRecord};
    switch (c) {
        case '(': {
            // parse_list stops in front of the ')' without consuming it, so it is checked and
            // skipped here. "2(I3,1X)" becomes I3, 1X, I3, 1X.
            const std::vector<FieldDescriptor> group = parse_list(parser, true);
            if (peek(parser) != ')') fail(parser, "')' missing");
            ++parser.pos;
            append_repeated(parser, fields, group, repeat);
            return;
        }
        case '/':
            append_repeated(parser, fields, {field}, repeat);
            return;
        case 'X':
            if (count < 0) fail(parser, "X needs the number of blanks in front of it");
            // The number in front of X is a width and not a repeat count: "3X" is one field of
            // width 3.
            fields.push_back({FieldDescriptor::Kind::Blanks, static_cast<int>(count)});
            return;
        case 'I':
        case 'F': {
            field.kind = c == 'I' ? FieldDescriptor::Kind::Integer : FieldDescriptor::Kind::Fixed;
            const long width = read_number(parser);
            if (width <= 0) fail(parser, std::string(1, c) + " needs a positive width");
            field.width = static_cast<int>(width);
            if (c == 'F') {
                if (peek(parser) != '.') fail(parser, "F needs the number of decimals (Fw.d)");
                ++parser.pos;
                const long decimals = read_number(parser);
                if (decimals < 0) fail(parser, "F needs the number of decimals (Fw.d)");
                field.decimals = static_cast<int>(decimals);
            }
            break;
        }
        case 'A': {
            field.kind = FieldDescriptor::Kind::Text;
            const long width = read_number(parser);
            if (width == 0) fail(parser, "A needs a positive width");
            // Width 0 stands for a plain A, which is why a written "A0" is refused above.
            field.width = width < 0 ? 0 : static_cast<int>(width);
            break;
        }
        default:
            fail(parser, std::string("unknown descriptor '") + c + "'");
    }
    append_repeated(parser, fields, {field}, repeat);
}

// The next element is a '/' (with or without a count in front of it).
bool at_slash(const LayoutParser& parser) {
    // Looks ahead on a copy of the position, so that the count in "2/" is still there for
    // parse_element to read.
    std::size_t p = parser.pos;
    while (p < parser.text.size() && std::isdigit(static_cast<unsigned char>(parser.text[p])) != 0) ++p;
    return p < parser.text.size() && parser.text[p] == '/';
}

bool at_blank(const LayoutParser& parser) { return peek(parser) == ' ' || peek(parser) == '\t'; }

// Elements are separated by commas or blanks; a '/' needs no separator.
std::vector<FieldDescriptor> parse_list(LayoutParser& parser, bool in_group) {
    std::vector<FieldDescriptor> fields;
    bool expect_element = true;
    bool after_slash = false;
    for (;;) {
        bool blank = false;
        while (at_blank(parser)) {
            ++parser.pos;
            blank = true;
        }
        if (at_end(parser) || peek(parser) == ')') break;
        if (peek(parser) == ',') {
            if (expect_element) fail(parser, "empty element");
            ++parser.pos;
            expect_element = true;
            continue;
        }
        const bool slash = at_slash(parser);
        // "I3/F8.2" and "I3 F8.2" pass, but "I3F8.2" stops at the F.
        if (!expect_element && !slash && !after_slash && !blank) fail(parser, "',' missing");
        parse_element(parser, fields);
        expect_element = false;
        after_slash = slash;
    }
    // Tested before the trailing comma, because expect_element is also still true for an empty
    // list.
    if (fields.empty()) fail(parser, in_group ? "empty group" : "no descriptors");
    if (expect_element) fail(parser, "element missing after ','");
    return fields;
}

}  // namespace

// A top-level list also ends at a ')', so text left over after parse_list means a parenthesis that
// was never opened.
RecordLayout parse_layout(std::string_view notation) {
    LayoutParser parser{notation, {}, 0};
    parser.text.reserve(notation.size());
    for (const char c : notation) parser.text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    RecordLayout layout;
    layout.notation = std::string(notation);
    layout.fields = parse_list(parser, false);
    if (!at_end(parser)) fail(parser, "unbalanced ')'");
    return layout;
}

std::string row_layout(std::int32_t nz, const char* edit) {
    // The count is simply put in front, so `edit` must not begin with a digit: 41 and "1X" would
    // read as 411 blanks.
    return std::to_string(nz) + edit;
}

}  // namespace growth
