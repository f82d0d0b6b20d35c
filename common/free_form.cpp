/*
 * Lays items out one after another in a record buffer and hands each finished record to a
 * callback, which either collects it or writes it to a sink. Numbers and texts wrap by different
 * rules, but both measure the room left in the same buffer. Whether a number came last is kept
 * beside the text, because a text that follows it gets a separating blank. The last record is
 * handed over once the items run out.
 */
#include "common/free_form.hpp"

#include "common/number_format.hpp"

namespace growth {

namespace {

constexpr std::size_t record_limit = 80;

struct FreeFormRecord {
    std::string text;
    bool after_number = false;  // the last item of this record was a number
};

template <typename Emit>
void end_record(FreeFormRecord& record, Emit& emit) {
    // The callback gets a reference to the buffer that is cleared next, so it must copy or write
    // the text before it returns.
    emit(record.text);
    record.text.clear();
    record.after_number = false;
}

std::size_t remaining(const FreeFormRecord& record) {
    // Sizes are unsigned, so a record past the limit must give 0 here; a plain subtraction would
    // wrap round to a huge room.
    return record.text.size() >= record_limit ? 0 : record_limit - record.text.size();
}

// A number moves to a new record when its whole field no longer fits.
template <typename Emit, typename Append>
void put_number(FreeFormRecord& record, Emit& emit, std::size_t width, Append append) {
    if (remaining(record) < width) end_record(record, emit);
    append(record.text);
    record.after_number = true;
}

template <typename Emit>
void put_text(FreeFormRecord& record, Emit& emit, std::string_view text) {
    const std::size_t room = remaining(record);
    const bool empty = record.text.empty();
    if (!empty && record.after_number && room >= 1) record.text += ' ';
    // The separator stays at the end of the record it was written to.
    if (!empty && text.size() > room) end_record(record, emit);
    if (record.text.empty()) record.text += ' ';
    // Only a text that fits nowhere is split; each continuation starts with a blank.
    while (text.size() > remaining(record)) {
        // A text of 200 characters that starts in an empty record is cut into 79, 79 and 42, since
        // the leading blank takes one column of each record.
        const std::size_t part = remaining(record);
        record.text.append(text.substr(0, part));
        text.remove_prefix(part);
        end_record(record, emit);
        record.text += ' ';
    }
    record.text.append(text);
    record.after_number = false;
}

template <typename Emit>
void put_double(FreeFormRecord& record, Emit& emit, double value) {
    put_number(record, emit, free_double_width, [value](std::string& out) { append_free_double(out, value); });
}

template <typename Emit>
void run_free_form(std::span<const Item> items, Emit&& emit) {
    FreeFormRecord record;
    record.text.reserve(record_limit);
    for (const Item& item : items) {
        switch (item.kind) {
            case Item::Kind::Text:
                put_text(record, emit, item.text);
                break;
            case Item::Kind::Integer:
                put_number(record, emit, free_integer_width,
                           [&item](std::string& out) { append_free_integer(out, item.integer); });
                break;
            case Item::Kind::Double:
                put_double(record, emit, item.real8);
                break;
            case Item::Kind::Real:
                put_number(record, emit, free_real_width,
                           [&item](std::string& out) { append_free_real(out, item.real4); });
                break;
            case Item::Kind::Doubles:
                for (const double value : item.doubles) put_double(record, emit, value);
                break;
            case Item::Kind::TableRows:
                // A null table adds nothing to the record, and neither does an empty span of
                // doubles.
                if (item.table == nullptr) break;
                for (std::int32_t i = 1; i <= item.table->nk; ++i) {
                    for (std::int32_t j = 1; j <= item.table->nz; ++j) put_double(record, emit, (*item.table)(i, j));
                }
                break;
        }
    }
    // Runs even when the buffer is empty, so a write with no items still produces one empty
    // record.
    end_record(record, emit);
}

}  // namespace

std::vector<std::string> free_form_lines(std::span<const Item> items) {
    std::vector<std::string> lines;
    run_free_form(items, [&lines](const std::string& line) { lines.push_back(line); });
    return lines;
}

void write_free_form(TextSink& sink, std::span<const Item> items) {
    run_free_form(items, [&sink](const std::string& line) { write_record(sink, line); });
}

void blank_record(TextSink& sink) { write_free_form(sink, {" "}); }

}  // namespace growth
