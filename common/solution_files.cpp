#include "common/solution_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numeric>
#include <vector>

#include "common/formatted.hpp"
#include "common/parallel_loops.hpp"
#include "common/solution_check.hpp"
#include "common/text_sink.hpp"

namespace growth {

namespace {

// Rows of a table formatted apart from the others (on any thread) before its
// file is written: enough to cost far more than handing them out.
constexpr std::int32_t rows_per_format_block = 64;

// Rows [first, last) of one file's table.
struct FormatBlock {
    std::size_t file;
    std::int32_t first;
    std::int32_t last;
};

// The blocks of a table's rows, cut only after whole passes of the layout (a
// table's values run row after row), so that their records put one after the
// other are those of one write of all rows. A table without values, or a
// layout without fields for values, stays one block.
void append_format_blocks(std::vector<FormatBlock>& blocks, std::size_t file, const Table& table,
                          const RecordLayout& layout) {
    const auto pass = static_cast<std::int64_t>(values_per_pass(layout));
    if (table.nk <= 0 || table.nz <= 0 || pass == 0) {
        blocks.push_back({file, 0, table.nk});
        return;
    }
    const std::int64_t unit = pass / std::gcd(pass, static_cast<std::int64_t>(table.nz));
    const std::int64_t step = (rows_per_format_block + unit - 1) / unit * unit;
    for (std::int64_t first = 0; first < table.nk; first += step)
        blocks.push_back({file, static_cast<std::int32_t>(first),
                          static_cast<std::int32_t>(std::min<std::int64_t>(table.nk, first + step))});
}

Table table_rows(const Table& table, std::int32_t first, std::int32_t last) {
    Table rows = make_table(last - first, table.nz);
    for (std::int32_t j = 1; j <= table.nz; ++j)
        for (std::int32_t i = first; i < last; ++i) rows(i - first + 1, j) = table(i + 1, j);
    return rows;
}

std::string format_rows(const Table& table, const RecordLayout& layout, std::int32_t first, std::int32_t last) {
    std::string text;
    TextSink sink = memory_sink(text);
    if (first == 0 && last == table.nk) {
        write_formatted(sink, layout, {Item::rows_of(table)});
    } else {
        const Table rows = table_rows(table, first, last);
        write_formatted(sink, layout, {Item::rows_of(rows)});
    }
    return text;
}

// The name of a file's table in a message: the file's name without its
// folder and ".txt".
std::string table_name(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string suffix = ".txt";
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        return base.substr(0, base.size() - suffix.size());
    return base;
}

// A value too large for its field is written as asterisks, which no reader
// takes for a number: a table with one writes none of the files. The first
// such entry, in the file's order, is named.
void require_fitting_fields(const TableFile& file) {
    const Table& table = *file.table;
    for (std::int32_t i = 1; i <= table.nk; ++i)
        for (std::int32_t j = 1; j <= table.nz; ++j) {
            const std::vector<std::string> field = formatted_lines(file.layout, {Item(table(i, j))});
            if (field.empty() || field.front().find('*') == std::string::npos) continue;
            char text[320];
            std::snprintf(text, sizeof text,
                          "the solution table %s does not fit the fields of %s: %.6g at capital point %d of %d, "
                          "shock state %d of %d; no solution files are written",
                          table_name(file.name).c_str(), file.name.c_str(), table(i, j), i, table.nk, j, table.nz);
            throw NonFiniteSolution(text);
        }
}

}  // namespace

void write_table_file(const std::string& name, const Table& table, const RecordLayout& layout) {
    const TableFile files[] = {{name, &table, layout}};
    write_table_files(files);
}

void write_table_files(std::span<const TableFile> files) {
    // A table that is not finite writes none of the files.
    for (const TableFile& file : files) require_finite_table(table_name(file.name), *file.table);
    std::vector<FormatBlock> blocks;
    std::vector<std::size_t> first_block(files.size() + 1);
    for (std::size_t f = 0; f < files.size(); ++f) {
        first_block[f] = blocks.size();
        append_format_blocks(blocks, f, *files[f].table, files[f].layout);
    }
    first_block[files.size()] = blocks.size();

    // First every block's records, on all threads; then each file opened,
    // given its blocks in order and flushed to the disk.
    std::vector<std::string> texts(blocks.size());
    std::vector<std::exception_ptr> block_failures(blocks.size());
    const auto block_count = static_cast<std::int64_t>(blocks.size());
    SOLVER_OMP(omp parallel for schedule(dynamic))
    for (std::int64_t b = 0; b < block_count; ++b) {
        const FormatBlock& block = blocks[static_cast<std::size_t>(b)];
        const TableFile& file = files[block.file];
        try {
            texts[static_cast<std::size_t>(b)] = format_rows(*file.table, file.layout, block.first, block.last);
        } catch (...) {
            block_failures[static_cast<std::size_t>(b)] = std::current_exception();
        }
    }

    for (std::size_t f = 0; f < files.size(); ++f)
        for (std::size_t b = first_block[f]; b < first_block[f + 1]; ++b)
            if (!block_failures[b] && texts[b].find('*') != std::string::npos) require_fitting_fields(files[f]);

    const auto count = static_cast<std::int32_t>(files.size());
    std::vector<TextSink> sinks(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    SOLVER_OMP(omp parallel for schedule(dynamic))
    for (std::int32_t f = 0; f < count; ++f) {
        const auto file = static_cast<std::size_t>(f);
        TextSink& sink = sinks[file];
        try {
            sink = open_result_file(files[file].name);
            for (std::size_t b = first_block[file]; b < first_block[file + 1]; ++b) {
                if (block_failures[b]) std::rethrow_exception(block_failures[b]);
                write_records_text(sink, texts[b]);
            }
            finish_result_file(sink);
        } catch (...) {
            failures[file] = std::current_exception();
        }
    }
    // The sinks not reached remove their temporary files as they go.
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (failures[f]) std::rethrow_exception(failures[f]);
        commit_result_file(sinks[f]);
    }
}

}  // namespace growth
