#include "common/solution_files.hpp"

#include <cstdint>
#include <exception>
#include <vector>

#include "common/formatted.hpp"
#include "common/parallel_loops.hpp"
#include "common/text_sink.hpp"

namespace growth {

void write_table_file(const std::string& name, const Table& table, const RecordLayout& layout) {
    TextSink file = open_result_file(name);
    write_formatted(file, layout, {Item::rows_of(table)});
    close_result_file(file);
}

void write_table_files(std::span<const TableFile> files) {
    const auto count = static_cast<std::int32_t>(files.size());
    std::vector<TextSink> sinks(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    SOLVER_OMP(omp parallel for schedule(dynamic))
    for (std::int32_t f = 0; f < count; ++f) {
        const TableFile& file = files[static_cast<std::size_t>(f)];
        TextSink& sink = sinks[static_cast<std::size_t>(f)];
        try {
            sink = open_result_file(file.name);
            write_formatted(sink, file.layout, {Item::rows_of(*file.table)});
            finish_result_file(sink);
        } catch (...) {
            failures[static_cast<std::size_t>(f)] = std::current_exception();
        }
    }
    // The sinks not reached remove their temporary files as they go.
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (failures[f]) std::rethrow_exception(failures[f]);
        commit_result_file(sinks[f]);
    }
}

}  // namespace growth
