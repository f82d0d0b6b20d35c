/*
 * Exercises text sinks through their whole life: open, write records, then close or finish. The
 * result-file tests check both the bytes of the target and the names left in its directory, so a
 * stray temporary file fails them as surely as wrong text. Changes to the working directory, user
 * id, file-size limit or standard output descriptor are made inside in_child, whose report string
 * the parent then compares. Expected failures are matched as whole messages: the path or "standard
 * output", a colon and the reason.
 */
#include "common/text_sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/formatted.hpp"
#include "common/solution_files.hpp"
#include "tests/support/result_file_checks.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

using testing::ChildOutcome;
using testing::entries;
using testing::in_child;
using testing::output_error_of;
using testing::read_file;
using testing::TempDir;

// Runs one complete open, write and close cycle, so the file ends up holding text plus CR LF. Used
// on an existing path, it replaces the previous contents.
void write_text_file(const std::string& path, const std::string& text) {
    TextSink sink = open_result_file(path);
    write_record(sink, text);
    close_result_file(sink);
}

// A full table big enough that its records pass through the stream buffer
// many times over (the file is 822 kB).
Table large_table() {
    // Under the layout 41F20.10 a row takes 41 * 20 + 2 = 822 bytes, hence 822,000 bytes for 1000
    // rows.
    Table t = make_table(1000, 41);
    for (std::size_t n = 0; n < t.data.size(); ++n) t.data[n] = 0.001 * static_cast<double>(n);
    return t;
}

TEST(ResultFile, RecordsEndWithCrLf) {
    TempDir dir;
    const std::string path = dir.file("out.txt");
    TextSink sink = open_result_file(path);
    write_record(sink, "first");
    write_record(sink, "");
    write_record(sink, "last");
    close_result_file(sink);
    // The empty record still contributes its own CR LF, which gives the two line ends in a row.
    EXPECT_EQ(read_file(path), "first\r\n\r\nlast\r\n");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.txt"});
}

TEST(ResultFile, ReplacesAnExistingFileWhole) {
    TempDir dir;
    const std::string path = dir.file("Tauchen.txt");
    // The old text is much longer than the new one, so a file overwritten in place without
    // truncation would show a leftover tail.
    write_text_file(path, std::string(5000, 'o'));
    write_text_file(path, "new");
    EXPECT_EQ(read_file(path), "new\r\n");
}

TEST(ResultFile, GetsTheModeOfANewlyCreatedFile) {
    TempDir dir;
    // The path stays the same across passes, so the later ones replace an existing file. The mode
    // must follow the current mask (0644, then 0640, then 0666) and not be inherited from the file
    // replaced.
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        const mode_t previous = umask(mask);
        const std::string path = dir.file("mode.txt");
        write_text_file(path, "x");
        // The mask belongs to the whole process, so it is restored before the assertion below can
        // leave the test.
        umask(previous);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

TEST(ResultFile, NameRelativeToTheWorkingDirectory) {
    TempDir dir;
    const ChildOutcome outcome = in_child([&dir] {
        if (chdir(dir.path.c_str()) != 0) return std::string("chdir failed");
        write_text_file("grid_k.txt", "1");
        return std::string("done");
    });
    EXPECT_EQ(outcome.report, "done");
    EXPECT_EQ(read_file(dir.file("grid_k.txt")), "1\r\n");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"grid_k.txt"});
}

TEST(ResultFile, UnfinishedFileLeavesThePreviousOne) {
    TempDir dir;
    const std::string path = dir.file("value.txt");
    write_text_file(path, "previous run");
    {
        // This sink goes out of scope without close_result_file, which must discard the temporary
        // file and leave the target alone.
        TextSink sink = open_result_file(path);
        write_record(sink, "partial");
        EXPECT_EQ(entries(dir.path).size(), 2u);  // the target and the temporary file
    }
    EXPECT_EQ(read_file(path), "previous run\r\n");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"value.txt"});
}

TEST(ResultFile, MovedSinkCommitsOnce) {
    TempDir dir;
    const std::string path = dir.file("moved.txt");
    TextSink first = open_result_file(path);
    write_record(first, "a");
    TextSink second = std::move(first);
    write_record(second, "b");
    // Starting from an empty sink exercises move assignment, where second used move construction.
    // Both records must survive the two moves.
    TextSink third;
    third = std::move(second);
    close_result_file(third);
    close_result_file(first);  // moved from: nothing left to do
    EXPECT_EQ(read_file(path), "a\r\nb\r\n");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"moved.txt"});
    // A closed sink still knows its path, which the message needs.
    EXPECT_EQ(output_error_of([&] { write_record(third, "late"); }), path + ": written after the file was closed");
}

TEST(ResultFile, CannotBeCreatedInAMissingDirectory) {
    TempDir dir;
    const std::string path = dir.file("missing/value.txt");
    EXPECT_EQ(output_error_of([&] { (void)open_result_file(path); }), path + ": " + std::strerror(ENOENT));
    EXPECT_TRUE(entries(dir.path).empty());
}

// Permission bits do not stop root, so as root the attempt runs in a child
// that has given up its privileges.
TEST(ResultFile, CannotBeCreatedInAReadOnlyDirectory) {
    TempDir dir;
    const std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/value.txt";
    write_text_file(path, "previous run");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // The unprivileged user must be able to search the outer directory; otherwise EACCES could
    // come from there and not from the locked one.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    const ChildOutcome outcome = in_child([&path] {
        // The group is changed first, because after setuid the process would no longer have the
        // right to change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
        return output_error_of([&path] { (void)open_result_file(path); });
    });
    // Write permission comes back before the skip below can return, since removing the directory's
    // entries requires it.
    chmod(locked.c_str(), 0755);
    if (outcome.report == "cannot drop root") GTEST_SKIP() << "running as root without the right to change user";
    EXPECT_EQ(outcome.report, path + ": " + std::strerror(EACCES));
    EXPECT_EQ(read_file(path), "previous run\r\n");
    EXPECT_EQ(entries(locked), std::set<std::string>{"value.txt"});
}

TEST(ResultFile, DirectoryInPlaceOfTheTarget) {
    TempDir dir;
    const std::string path = dir.file("g_k.txt");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // The whole cycle is inside the check, so the error may surface at opening or at closing.
    const std::string message = output_error_of([&] { write_text_file(path, "x"); });
    EXPECT_EQ(message, path + ": " + std::strerror(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"g_k.txt"});
}

// A file-size limit makes write(2) fail with EFBIG: once while records are
// being written (the table is larger than the stream buffer) and once only
// when the last of them are flushed at close.
TEST(ResultFile, WriteErrorKeepsThePreviousFile) {
    // With 41 rows the file would be 41 * 822 = 33,702 bytes, still well beyond the 4096-byte
    // limit set below.
    const struct {
        const char* what;
        std::int32_t nk;
    } cases[] = {{"while writing", 1000}, {"at close", 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("value.txt");
        write_text_file(path, "previous run");
        Table table = large_table();
        // The row count and the data size must change together to keep the table consistent.
        table.nk = c.nk;
        table.data.resize(static_cast<std::size_t>(c.nk) * 41);
        const ChildOutcome outcome = in_child([&] {
            // By default SIGXFSZ kills the process; ignored, it lets write(2) return EFBIG.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
            return output_error_of([&] { write_table_file(path, table, parse_layout("41F20.10")); });
        });
        EXPECT_EQ(outcome.report, path + ": " + std::strerror(EFBIG));
        EXPECT_EQ(read_file(path), "previous run\r\n");
        EXPECT_EQ(entries(dir.path), std::set<std::string>{"value.txt"});
    }
}

TEST(Console, WriteErrorOnStandardOutputIsReported) {
    const ChildOutcome outcome = in_child([] {
        // Writes to /dev/full fail with ENOSPC.
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) return std::string("no /dev/full");
        TextSink console = console_sink();
        // A buffered record may fail only when flushed, so finish_console is part of the checked
        // call.
        return output_error_of([&] {
            write_record(console, "Beginning of the Program");
            finish_console(console);
        });
    });
    if (outcome.report == "no /dev/full") GTEST_SKIP() << "/dev/full is not available";
    EXPECT_EQ(outcome.report, std::string("standard output: ") + std::strerror(ENOSPC));
}

TEST(Console, WriteErrorIsReportedByTheRecord) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "/dev/full is not available";
    // Without a buffer the failure happens inside write_record itself. setvbuf has to come before
    // any output on the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    TextSink console = console_sink();
    console.stream = full;
    EXPECT_EQ(output_error_of([&] { write_record(console, "x"); }),
              std::string("standard output: ") + std::strerror(ENOSPC));
    std::fclose(full);
}

TEST(Console, FinishSucceedsOnAWorkingStream) {
    TempDir dir;
    std::FILE* file = std::fopen(dir.file("console.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    TextSink console = console_sink();
    console.stream = file;
    write_record(console, "line");
    finish_console(console);
    // finish_console leaves the stream open, so the test closes it before reading the file back.
    std::fclose(file);
    EXPECT_EQ(read_file(dir.file("console.txt")), "line\r\n");
}

TEST(MemorySink, CollectsRecords) {
    std::string out;
    TextSink sink = memory_sink(out);
    write_record(sink, "a");
    write_record(sink, "b");
    // Neither closing call adds to or alters the collected text.
    close_result_file(sink);
    finish_console(sink);
    EXPECT_EQ(out, "a\r\nb\r\n");
}

}  // namespace
}  // namespace growth
