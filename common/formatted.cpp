#include "common/formatted.hpp"

#include <stdexcept>

#include "common/number_format.hpp"

namespace growth {

namespace {

// Walks the values of a write in order: scalars as they are, vectors element by
// element, tables row by row (row 1 first, each row in shock order).
struct ValueCursor {
    std::span<const Item> items;
    std::size_t item = 0;
    std::size_t element = 0;  // within a vector; within a table: row * nz + column
    std::int32_t row = 0;     // tables: 0-based row and column of `element`
    std::int32_t column = 0;
};

std::size_t value_count(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Doubles:
            return item.doubles.size();
        case Item::Kind::TableRows:
            return item.table == nullptr
                       ? 0
                       : static_cast<std::size_t>(item.table->nk) * static_cast<std::size_t>(item.table->nz);
        default:
            return 1;
    }
}

// Skips items that hold no values; true while a value is left.
bool has_value(ValueCursor& cursor) {
    while (cursor.item < cursor.items.size() && cursor.element >= value_count(cursor.items[cursor.item])) {
        ++cursor.item;
        cursor.element = 0;
        cursor.row = 0;
        cursor.column = 0;
    }
    return cursor.item < cursor.items.size();
}

// The current value, as a scalar item, and the cursor moved past it.
// Call only after has_value returned true.
Item take_value(ValueCursor& cursor) {
    const Item& item = cursor.items[cursor.item];
    switch (item.kind) {
        case Item::Kind::Doubles:
            return Item(item.doubles[cursor.element++]);
        case Item::Kind::TableRows: {
            const Table& table = *item.table;
            const double value = table(cursor.row + 1, cursor.column + 1);
            ++cursor.element;
            if (++cursor.column == table.nz) {
                cursor.column = 0;
                ++cursor.row;
            }
            return Item(value);
        }
        default:
            ++cursor.element;
            return item;
    }
}

const char* kind_name(Item::Kind kind) {
    switch (kind) {
        case Item::Kind::Text:
            return "a text";
        case Item::Kind::Integer:
            return "an integer";
        default:
            return "a real";
    }
}

[[noreturn]] void mismatch(const RecordLayout& layout, const char* descriptor, const Item& value) {
    throw std::invalid_argument("record layout \"" + layout.notation + "\": " + descriptor + " cannot write " +
                                kind_name(value.kind));
}

void append_field(std::string& record, const RecordLayout& layout, const FieldDescriptor& field, const Item& value) {
    switch (field.kind) {
        case FieldDescriptor::Kind::Integer:
            if (value.kind != Item::Kind::Integer) mismatch(layout, "I", value);
            append_integer(record, value.integer, field.width);
            return;
        case FieldDescriptor::Kind::Fixed:
            if (value.kind == Item::Kind::Double) {
                append_fixed(record, value.real8, field.width, field.decimals);
            } else if (value.kind == Item::Kind::Real) {
                append_fixed(record, static_cast<double>(value.real4), field.width, field.decimals);
            } else {
                mismatch(layout, "F", value);
            }
            return;
        case FieldDescriptor::Kind::Text:
            if (value.kind != Item::Kind::Text) mismatch(layout, "A", value);
            append_text_field(record, value.text, field.width);
            return;
        default:
            return;
    }
}

bool is_data(const FieldDescriptor& field) {
    return field.kind == FieldDescriptor::Kind::Integer || field.kind == FieldDescriptor::Kind::Fixed ||
           field.kind == FieldDescriptor::Kind::Text;
}

// Runs one formatted write, handing each finished record to `emit`. The record
// is built in one buffer that keeps its capacity from record to record.
template <typename Emit>
void run_formatted(const RecordLayout& layout, std::span<const Item> items, Emit&& emit) {
    ValueCursor cursor{items};
    bool any_data = false;
    for (const FieldDescriptor& field : layout.fields) any_data = any_data || is_data(field);
    if (!any_data && has_value(cursor)) {
        throw std::invalid_argument("record layout \"" + layout.notation + "\" has no field for the items");
    }

    std::string record;
    // Blanks of nX are only a position: they reach the record when a field
    // follows them in the same record, never at its end.
    int pending_blanks = 0;
    for (;;) {
        for (const FieldDescriptor& field : layout.fields) {
            if (field.kind == FieldDescriptor::Kind::Blanks) {
                pending_blanks += field.width;
            } else if (field.kind == FieldDescriptor::Kind::NewRecord) {
                emit(record);
                record.clear();
                pending_blanks = 0;
            } else {
                if (!has_value(cursor)) {
                    emit(record);
                    return;
                }
                record.append(static_cast<std::size_t>(pending_blanks), ' ');
                pending_blanks = 0;
                append_field(record, layout, field, take_value(cursor));
            }
        }
        if (!has_value(cursor)) {
            emit(record);
            return;
        }
        // Items remain: the record ends and the layout starts again.
        emit(record);
        record.clear();
        pending_blanks = 0;
    }
}

}  // namespace

std::vector<std::string> formatted_lines(const RecordLayout& layout, std::span<const Item> items) {
    std::vector<std::string> lines;
    run_formatted(layout, items, [&lines](const std::string& record) { lines.push_back(record); });
    return lines;
}

std::size_t values_per_pass(const RecordLayout& layout) {
    std::size_t count = 0;
    for (const FieldDescriptor& field : layout.fields) count += is_data(field) ? 1 : 0;
    return count;
}

void write_formatted(TextSink& sink, const RecordLayout& layout, std::span<const Item> items) {
    run_formatted(layout, items, [&sink](const std::string& record) { write_record(sink, record); });
}

}  // namespace growth
