// Formatted records under a RecordLayout.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "common/record_item.hpp"
#include "common/record_layout.hpp"
#include "common/text_sink.hpp"

namespace growth {

// The records (without line ends) one formatted write produces.
std::vector<std::string> formatted_lines(const RecordLayout& layout, std::span<const Item> items);
inline std::vector<std::string> formatted_lines(const RecordLayout& layout, std::initializer_list<Item> items) {
    return formatted_lines(layout, std::span<const Item>(items.begin(), items.size()));
}

void write_formatted(TextSink& sink, const RecordLayout& layout, std::span<const Item> items);
inline void write_formatted(TextSink& sink, const RecordLayout& layout, std::initializer_list<Item> items) {
    write_formatted(sink, layout, std::span<const Item>(items.begin(), items.size()));
}

// The values one pass of the layout takes (its I, F and A fields). A write
// starts the layout again, in a new record, after each such number of values,
// so the values of one write cut after whole passes give, written one part
// after the other, the records of the whole write.
std::size_t values_per_pass(const RecordLayout& layout);

}  // namespace growth
