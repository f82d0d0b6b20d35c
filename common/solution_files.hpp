// Value and policy tables to their result files.
#pragma once

#include <span>
#include <string>

#include "common/record_layout.hpp"
#include "common/table.hpp"

namespace growth {

// Opens `name`, writes all rows of `table` (row 1 first, each row in shock
// order) in one formatted write under `layout`, closes the file. A table that
// is not finite throws NonFiniteSolution (solution_check.hpp) instead. In the OpenMP
// build blocks of rows are formatted on all threads first; the file is the same.
void write_table_file(const std::string& name, const Table& table, const RecordLayout& layout);

struct TableFile {
    std::string name;
    const Table* table;
    RecordLayout layout;
};

// write_table_file for each file in turn, as far as the files can tell: first
// every table is checked (solution_check.hpp: one that is not finite throws
// NonFiniteSolution, and no file is touched); then a file
// replaces its target only after every file before it in the list did, and
// the first file that fails ends the run with its error, leaving itself and
// the files after it as they were. In the OpenMP build the blocks of all
// tables are formatted at the same time, then the files flushed to the disk.
void write_table_files(std::span<const TableFile> files);

}  // namespace growth
