#include "common/solution_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/formatted.hpp"
#include "common/number_format.hpp"
#include "common/solution_check.hpp"
#include "common/text_sink.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth {
namespace {

using testing::read_file;
using testing::split_records;
using testing::TempDir;

// Entry (i, j) = i + j / 100: every value names its own place.
Table numbered_table(std::int32_t nk, std::int32_t nz) {
    Table t = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        for (std::int32_t i = 1; i <= nk; ++i) t(i, j) = i + j / 100.0;
    }
    return t;
}

std::string fields(const Table& t, std::int32_t first_row, std::int32_t first_column, int count, int width,
                   int decimals) {
    std::string text;
    std::int32_t i = first_row;
    std::int32_t j = first_column;
    for (int n = 0; n < count; ++n) {
        text += format_fixed(t(i, j), width, decimals);
        if (++j > t.nz) {
            j = 1;
            ++i;
        }
    }
    return text;
}

struct TableFileCase {
    const char* layout;
    std::size_t records;
    std::size_t length;
    int width;
    int decimals;
    int per_record;
};

TEST(TableFile, RecordsFollowTheRepeatCount) {
    const Table table = numbered_table(1000, 41);
    const TableFileCase cases[] = {
        {"41F20.10", 1000, 820, 20, 10, 41},
        {"41F14.7", 1000, 574, 14, 7, 41},
        {"5F20.10", 8200, 100, 20, 10, 5},
    };
    for (const TableFileCase& c : cases) {
        SCOPED_TRACE(c.layout);
        TempDir dir;
        write_table_file(dir.file("value.txt"), table, parse_layout(c.layout));
        const testing::Records records = split_records(read_file(dir.file("value.txt")));
        EXPECT_TRUE(records.all_crlf);
        ASSERT_EQ(records.lines.size(), c.records);
        for (const std::string& line : records.lines) ASSERT_EQ(line.size(), c.length);
        EXPECT_EQ(records.lines.front(), fields(table, 1, 1, c.per_record, c.width, c.decimals));
        if (c.per_record == 41) {
            EXPECT_EQ(records.lines[499], fields(table, 500, 1, 41, c.width, c.decimals));
        } else {
            // Record 9 holds the last value of row 1 and the first four of row 2.
            EXPECT_EQ(records.lines[8], fields(table, 1, 41, 5, c.width, c.decimals));
        }
        EXPECT_EQ(records.lines.back(), fields(table, 1000, 42 - c.per_record, c.per_record, c.width, c.decimals));
    }
}

// The rows are formatted in blocks (on several threads in the OpenMP build);
// the file must be the one write of the whole table, also where records cross
// rows, the layout has blanks or record ends, or a block is cut short.
TEST(TableFile, BlocksOfRowsGiveTheFileOfOneWrite) {
    struct Case {
        const char* layout;
        std::int32_t nk;
        std::int32_t nz;
    };
    const Case cases[] = {
        {"41F14.7", 1000, 41},       {"5F20.10", 1000, 41}, {"7F14.7", 131, 3},
        {"2X 3F9.4 / F9.4", 200, 6}, {"41F20.10", 1, 41},   {"41F20.10", 0, 41},
    };
    for (const Case& c : cases) {
        const Table table = numbered_table(c.nk, c.nz);
        const RecordLayout layout = parse_layout(c.layout);
        std::string expected;
        TextSink memory = memory_sink(expected);
        write_formatted(memory, layout, {Item::rows_of(table)});
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(::testing::Message() << c.layout << ", " << c.nk << " rows, " << threads << " threads");
            const testing::ThreadsForRegions use(threads);
            TempDir dir;
            write_table_file(dir.file("table.txt"), table, layout);
            EXPECT_EQ(read_file(dir.file("table.txt")), expected);
        }
    }
}

// A value too wide for its field would be written as asterisks, which no
// reader takes for a number: the table is refused, naming the entry, and no
// file is written. Six integer digits still fit 14 columns with 7 decimals;
// ten do not.
TEST(TableFile, ValueTooWideForItsFieldIsRefused) {
    Table table = make_table(2, 2, 123456.0);
    TempDir dir;
    write_table_file(dir.file("g_c.txt"), table, parse_layout("41F14.7"));
    EXPECT_EQ(read_file(dir.file("g_c.txt")), "123456.0000000123456.0000000123456.0000000123456.0000000\r\n");
    table(2, 1) = 1e9;
    try {
        write_table_file(dir.file("g_k.txt"), table, parse_layout("41F14.7"));
        ADD_FAILURE() << "no error";
    } catch (const NonFiniteSolution& error) {
        EXPECT_EQ(std::string(error.what()),
                  "the solution table g_k does not fit the fields of " + dir.file("g_k.txt") +
                      ": 1e+09 at capital point 2 of 2, shock state 1 of 2; no solution files are written");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("g_k.txt")));
}

TEST(TableFile, UnwritableNameThrows) {
    TempDir dir;
    const std::string path = dir.file("no/g_l.txt");
    EXPECT_THROW(write_table_file(path, numbered_table(2, 2), parse_layout("41F14.7")), OutputError);
}

// Several files side by side behave as the same files written one after the
// other: all written, or those before the first failure written anew and the
// rest as an earlier run left them, with the first failure's error and no
// temporary file behind.
TEST(TableFiles, WriteAsOneAfterTheOtherWithAnyNumberOfThreads) {
    const Table table = numbered_table(300, 41);
    const RecordLayout wide = parse_layout("41F20.10");
    const RecordLayout narrow = parse_layout("41F14.7");
    const std::string earlier = "earlier run\r\n";
    const std::vector<std::string> names = {"value.txt", "g_l.txt", "g_k.txt", "g_c.txt"};
    struct Case {
        const char* name;
        int blocked;  // index of the file with a folder in its place, -1 for none
    };
    const Case cases[] = {{"all written", -1}, {"the first blocked", 0}, {"one in the middle blocked", 2}};
    for (const Case& c : cases) {
        for (const int threads : testing::one_and_several_threads()) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
            const testing::ThreadsForRegions use(threads);
            TempDir dir;
            std::vector<TableFile> files;
            for (std::size_t f = 0; f < names.size(); ++f) {
                files.push_back({dir.file(names[f]), &table, f == 0 ? wide : narrow});
                if (static_cast<int>(f) == c.blocked)
                    std::filesystem::create_directory(dir.file(names[f]));
                else
                    std::ofstream(dir.file(names[f]), std::ios::binary) << earlier;
            }
            if (c.blocked < 0) {
                write_table_files(files);
            } else {
                try {
                    write_table_files(files);
                    ADD_FAILURE() << "no error";
                } catch (const OutputError& e) {
                    EXPECT_NE(std::string(e.what()).find(names[static_cast<std::size_t>(c.blocked)]), std::string::npos)
                        << e.what();
                }
            }
            for (std::size_t f = 0; f < names.size(); ++f) {
                const int index = static_cast<int>(f);
                if (index == c.blocked) {
                    EXPECT_TRUE(std::filesystem::is_directory(dir.file(names[f])));
                } else if (c.blocked >= 0 && index > c.blocked) {
                    EXPECT_EQ(read_file(dir.file(names[f])), earlier) << names[f];
                } else {
                    TempDir alone;
                    write_table_file(alone.file(names[f]), table, files[f].layout);
                    EXPECT_EQ(read_file(dir.file(names[f])), read_file(alone.file(names[f]))) << names[f];
                }
            }
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
            EXPECT_EQ(entries, names.size()) << "a temporary file left behind";
        }
    }
}

// A table that is not finite is no result: none of the files of the set is
// touched, the earlier run's stay as they were.
TEST(TableFiles, ATableThatIsNotFiniteWritesNone) {
    const Table table = numbered_table(20, 5);
    Table broken = table;
    broken(7, 2) = std::numeric_limits<double>::quiet_NaN();
    const RecordLayout layout = parse_layout("5F20.10");
    const std::string earlier = "earlier run\r\n";
    TempDir dir;
    for (const char* name : {"value.txt", "g_c.txt", "g_k.txt"})
        std::ofstream(dir.file(name), std::ios::binary) << earlier;
    const TableFile files[] = {{dir.file("value.txt"), &table, layout},
                               {dir.file("g_c.txt"), &table, layout},
                               {dir.file("g_k.txt"), &broken, layout}};
    try {
        write_table_files(files);
        ADD_FAILURE() << "no error";
    } catch (const NonFiniteSolution& e) {
        EXPECT_NE(std::string(e.what()).find("g_k is not finite: not a number at capital point 7 of 20"),
                  std::string::npos)
            << e.what();
    }
    for (const char* name : {"value.txt", "g_c.txt", "g_k.txt"}) EXPECT_EQ(read_file(dir.file(name)), earlier) << name;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 3u);
}

}  // namespace
}  // namespace growth
