// Free-form records: default layouts per item, 80-column wrapping.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "common/record_item.hpp"
#include "common/text_sink.hpp"

namespace growth {

// The lines (without line ends) one free-form write of `items` produces.
std::vector<std::string> free_form_lines(std::span<const Item> items);
inline std::vector<std::string> free_form_lines(std::initializer_list<Item> items) {
    return free_form_lines(std::span<const Item>(items.begin(), items.size()));
}

void write_free_form(TextSink& sink, std::span<const Item> items);
inline void write_free_form(TextSink& sink, std::initializer_list<Item> items) {
    write_free_form(sink, std::span<const Item>(items.begin(), items.size()));
}

// The free-form record whose only item is the text " ": two blanks.
void blank_record(TextSink& sink);

}  // namespace growth
