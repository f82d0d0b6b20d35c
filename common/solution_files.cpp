#include "common/solution_files.hpp"

#include "common/formatted.hpp"
#include "common/text_sink.hpp"

namespace growth {

void write_table_file(const std::string& name, const Table& table, const RecordLayout& layout) {
    TextSink file = open_result_file(name);
    write_formatted(file, layout, {Item::rows_of(table)});
    close_result_file(file);
}

}  // namespace growth
