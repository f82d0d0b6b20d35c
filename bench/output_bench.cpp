// Output layer: the cost of the result files (a program writes about five
// 1000 x 41 tables) and of the field renderings they are made of.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "common/formatted.hpp"
#include "common/free_form.hpp"
#include "common/number_format.hpp"
#include "common/solution_files.hpp"

namespace growth {
namespace {

Table value_like_table() {
    Table t = make_table(1000, 41);
    // The fixed seed gives every run the same table. The range crosses -100, so fields have two or
    // three digits before the point.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-110.0, -90.0);
    for (double& x : t.data) x = value(random);
    return t;
}

void table_to_memory(benchmark::State& state, const char* notation) {
    const Table table = value_like_table();
    const RecordLayout layout = parse_layout(notation);
    std::string out;
    // 41000 fields of 20 characters take 820000 bytes, which with line ends stays below the
    // 1048576 reserved, so no pass pays for growing the string.
    out.reserve(1 << 20);
    for (auto _ : state) {
        out.clear();
        TextSink sink = memory_sink(out);
        write_formatted(sink, layout, {Item::rows_of(table)});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 41000);
    // Each pass clears out first, so after the loop it holds one pass's text and its size is the
    // bytes per iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void BM_TableRecords_41F20_10(benchmark::State& state) { table_to_memory(state, "41F20.10"); }
void BM_TableRecords_41F14_7(benchmark::State& state) { table_to_memory(state, "41F14.7"); }
// The same fields as the first case but five to a record, so many more line ends are written.
void BM_TableRecords_5F20_10(benchmark::State& state) { table_to_memory(state, "5F20.10"); }
BENCHMARK(BM_TableRecords_41F20_10);
BENCHMARK(BM_TableRecords_41F14_7);
BENCHMARK(BM_TableRecords_5F20_10);

// The whole file: temporary file, records, flush to disk, rename.
void BM_WriteTableFile(benchmark::State& state) {
    const Table table = value_like_table();
    const RecordLayout layout = parse_layout("41F20.10");
    // mkdtemp writes the generated name over the X's, so this has to be a writable array.
    char directory[] = "/tmp/output-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string name = std::string(directory) + "/value.txt";
    for (auto _ : state) write_table_file(name, table, layout);
    state.SetItemsProcessed(state.iterations() * 41000);
    unlink(name.c_str());
    rmdir(directory);
}
BENCHMARK(BM_WriteTableFile)->Unit(benchmark::kMillisecond);

void BM_FixedField(benchmark::State& state) {
    std::string record;
    double x = -100.30884251670852;
    for (auto _ : state) {
        record.clear();
        append_fixed(record, x, 20, 10);
        benchmark::DoNotOptimize(record.data());
        // The step changes the seventh decimal, so passes do not render one repeated number; ten
        // million of them move x by only about 1, to -99.3.
        x += 1e-7;
    }
}
BENCHMARK(BM_FixedField);

void BM_FixedFieldPrintf(benchmark::State& state) {
    double x = -100.30884251670852;
    for (auto _ : state) {
        // Same start and step as BM_FixedField, but each pass makes a new string where that one
        // reuses its buffer.
        std::string field = format_fixed_printf(x, 20, 10);
        benchmark::DoNotOptimize(field.data());
        x += 1e-7;
    }
}
BENCHMARK(BM_FixedFieldPrintf);

void BM_FreeFormVector(benchmark::State& state) {
    std::vector<double> row(41);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = 0.001 * static_cast<double>(j) + 1e-5;
    std::string out;
    for (auto _ : state) {
        out.clear();
        TextSink sink = memory_sink(out);
        write_free_form(sink, {std::span<const double>(row)});
        benchmark::DoNotOptimize(out.data());
    }
    // Counts values, 41 a pass, so the rate is per number and not per record.
    state.SetItemsProcessed(state.iterations() * 41);
}
BENCHMARK(BM_FreeFormVector);

}  // namespace
}  // namespace growth
