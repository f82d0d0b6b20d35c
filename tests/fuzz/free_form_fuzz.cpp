// libFuzzer target for the assembly of free-form records.
//
// Build and run (about a minute):
//   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DSOLVER_FUZZ=ON -DSOLVER_TESTS=OFF
//   cmake --build build/fuzz --target free_form_fuzz
//   mkdir -p build/fuzz/corpus && build/fuzz/tests/fuzz/free_form_fuzz build/fuzz/corpus -max_total_time=60
//
// The input is decoded into a list of items (texts of any length with blanks,
// integers, doubles and 4-byte reals from raw bits, vectors of doubles). The
// records of one free-form write must then hold:
// - no record longer than 80 columns;
// - every number as its whole field on one record, reading back as the value
//   rounded to the digits it shows (15 in fixed form, 16 in exponent form;
//   7 and 8 for 4-byte reals), non-finite values as their words;
// - every item in order, nothing lost, nothing added: a number moves to a new
//   record only when its field does not fit, a text only when it is longer
//   than the rest of the record, and a text is split only at column 80, its
//   continuation starting with one blank.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/free_form.hpp"
#include "common/number_format.hpp"

namespace {

using growth::Item;

[[noreturn]] void broken(const char* what, std::size_t line) {
    std::fprintf(stderr, "free-form invariant broken: %s (record %zu)\n", what, line + 1);
    std::abort();
}

struct Value {
    Item::Kind kind = Item::Kind::Text;
    std::string text{};  // Text
    std::int32_t integer = 0;
    double real8 = 0.0;
    float real4 = 0.0f;
};

// The field must read back as the value rounded to the digits it shows.
void check_number_field(const Value& v, const std::string& field) {
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos) broken("blank number field", 0);
    const std::string shown = field.substr(first, field.find_last_not_of(' ') - first + 1);
    if (v.kind == Item::Kind::Integer) {
        if (std::strtol(shown.c_str(), nullptr, 10) != v.integer) broken("integer does not read back", 0);
        return;
    }
    const double x = v.kind == Item::Kind::Double ? v.real8 : static_cast<double>(v.real4);
    if (std::isnan(x)) {
        if (shown != "NaN") broken("NaN word", 0);
        return;
    }
    if (std::isinf(x)) {
        if (shown != (x > 0 ? "Infinity" : "-Infinity")) broken("infinity word", 0);
        return;
    }
    const bool exponent_form = shown.find('E') != std::string::npos;
    const int significant = (v.kind == Item::Kind::Double ? 15 : 7) + (exponent_form ? 1 : 0);
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.*e", significant - 1, x);
    if (std::strtod(shown.c_str(), nullptr) != std::strtod(rounded, nullptr)) broken("number does not read back", 0);
    if (std::signbit(x) != (shown[0] == '-')) broken("sign", 0);
}

struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
};

void check_records(const std::vector<Value>& values, const std::vector<std::string>& lines) {
    if (lines.empty()) broken("no record", 0);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].size() > 80) broken("record longer than 80 columns", n);
    }
    Position at;
    bool after_number = false;
    auto current = [&]() -> const std::string& { return lines[at.line]; };
    auto next_record = [&](const char* why) {
        if (current().size() != at.column) broken(why, at.line);
        if (++at.line >= lines.size()) broken("records end too early", at.line - 1);
        at.column = 0;
        after_number = false;
    };
    for (const Value& v : values) {
        if (v.kind != Item::Kind::Text) {
            const std::string field = v.kind == Item::Kind::Integer  ? growth::format_free_integer(v.integer)
                                      : v.kind == Item::Kind::Double ? growth::format_free_double(v.real8)
                                                                     : growth::format_free_real(v.real4);
            check_number_field(v, field);
            if (current().compare(at.column, field.size(), field) != 0) {
                if (at.column + field.size() <= 80) broken("number moved although it fit", at.line);
                next_record("record ends before a moved number");
                if (current().compare(0, field.size(), field) != 0) broken("number field not found", at.line);
            }
            at.column += field.size();
            after_number = true;
            continue;
        }
        const std::size_t room = 80 - at.column;
        if (at.column > 0 && after_number && room >= 1) {
            if (current().size() <= at.column || current()[at.column] != ' ') broken("separator missing", at.line);
            ++at.column;
        }
        if (at.column > 0 && v.text.size() > room) next_record("record goes on after a text that did not fit");
        if (at.column == 0) {
            if (current().empty() || current()[0] != ' ') broken("leading blank missing", at.line);
            at.column = 1;
        }
        for (const char c : v.text) {
            if (at.column == 80) {
                next_record("split text not at column 80");
                if (current().empty() || current()[0] != ' ') broken("continuation blank missing", at.line);
                at.column = 1;
            }
            if (at.column >= current().size() || current()[at.column] != c) broken("text lost or changed", at.line);
            ++at.column;
        }
        after_number = false;
    }
    if (at.line + 1 != lines.size() || at.column != current().size()) broken("extra output", at.line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Decoded first and left alone afterwards: the items view their texts and
    // vectors in place.
    struct Decoded {
        Value scalar;
        bool is_vector = false;
        std::vector<double> vector{};
    };
    std::vector<Decoded> decoded;
    while (input.remaining_bytes() > 0 && decoded.size() < 64) {
        Decoded d;
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: {
                const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 200);
                for (std::size_t n = 0; n < length && input.remaining_bytes() > 0; ++n) {
                    d.scalar.text += static_cast<char>(' ' + input.ConsumeIntegral<std::uint8_t>() % 95);
                }
                break;
            }
            case 1:
                d.scalar.kind = Item::Kind::Integer;
                d.scalar.integer = input.ConsumeIntegral<std::int32_t>();
                break;
            case 2: {
                d.scalar.kind = Item::Kind::Double;
                const std::uint64_t bits = input.ConsumeIntegral<std::uint64_t>();
                std::memcpy(&d.scalar.real8, &bits, sizeof bits);
                break;
            }
            case 3: {
                d.scalar.kind = Item::Kind::Real;
                const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
                std::memcpy(&d.scalar.real4, &bits, sizeof bits);
                break;
            }
            default:
                d.is_vector = true;
                d.vector.resize(input.ConsumeIntegralInRange<std::size_t>(0, 10));
                for (double& x : d.vector) {
                    const std::uint64_t bits = input.ConsumeIntegral<std::uint64_t>();
                    std::memcpy(&x, &bits, sizeof bits);
                }
                break;
        }
        decoded.push_back(std::move(d));
    }

    std::vector<Item> items;
    std::vector<Value> values;  // every value in order, vectors expanded
    for (const Decoded& d : decoded) {
        if (d.is_vector) {
            items.push_back(Item(std::span<const double>(d.vector)));
            for (const double x : d.vector) {
                Value v;
                v.kind = Item::Kind::Double;
                v.real8 = x;
                values.push_back(v);
            }
            continue;
        }
        values.push_back(d.scalar);
        switch (d.scalar.kind) {
            case Item::Kind::Text:
                items.push_back(Item(std::string_view(d.scalar.text)));
                break;
            case Item::Kind::Integer:
                items.push_back(Item(d.scalar.integer));
                break;
            case Item::Kind::Double:
                items.push_back(Item(d.scalar.real8));
                break;
            default:
                items.push_back(Item(d.scalar.real4));
                break;
        }
    }
    check_records(values, growth::free_form_lines(items));
    return 0;
}
