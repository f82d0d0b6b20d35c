// Value and policy tables to their result files.
#pragma once

#include <string>

#include "common/record_layout.hpp"
#include "common/table.hpp"

namespace growth {

// Opens `name`, writes all rows of `table` (row 1 first, each row in shock
// order) in one formatted write under `layout`, closes the file.
void write_table_file(const std::string& name, const Table& table, const RecordLayout& layout);

}  // namespace growth
