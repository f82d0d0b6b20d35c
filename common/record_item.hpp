// The items a record is built from: text, 32-bit integers, doubles, 4-byte
// reals, whole vectors of doubles, and (formatted writes only) all rows of a
// table in order, each row in column order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/table.hpp"

namespace growth {

struct Item {
    enum class Kind { Text, Integer, Double, Real, Doubles, TableRows };
    Kind kind;
    std::string_view text{};
    std::int32_t integer = 0;
    double real8 = 0.0;
    float real4 = 0.0f;
    std::span<const double> doubles{};
    const Table* table = nullptr;

    Item(const char* t) : kind(Kind::Text), text(t) {}
    Item(std::string_view t) : kind(Kind::Text), text(t) {}
    Item(std::int32_t v) : kind(Kind::Integer), integer(v) {}
    Item(double v) : kind(Kind::Double), real8(v) {}
    Item(float v) : kind(Kind::Real), real4(v) {}
    Item(std::span<const double> v) : kind(Kind::Doubles), doubles(v) {}
    Item(std::span<double> v) : kind(Kind::Doubles), doubles(v) {}

    static Item rows_of(const Table& t) {
        Item item(std::span<const double>{});
        item.kind = Kind::TableRows;
        item.table = &t;
        return item;
    }
};

}  // namespace growth
