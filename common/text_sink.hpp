// Destinations of records: the console (standard output), one result file, or
// a string (tests). Every record ends with CR LF.
//
// A result file is written to a temporary file in the same directory and only
// renamed over its target by close_result_file, after every record was written
// and the file was flushed and closed without error; a failed run therefore
// never destroys the results of an earlier one.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace growth {

// A record or file that could not be written. Ends the run: the drivers catch it,
// print what() on standard error and exit with a non-zero status.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TextSink {
    enum class Kind { Closed, Console, File, Memory };
    Kind kind = Kind::Closed;
    std::FILE* stream = nullptr;     // Console and File
    std::string* memory = nullptr;   // Memory
    std::string name;                // target file name (or "standard output")
    std::string temp_name;           // File: the temporary file being written
    std::unique_ptr<char[]> buffer;  // File: the stream's buffer (records are many and short)

    TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    TextSink(TextSink&& other) noexcept;
    TextSink& operator=(TextSink&& other) noexcept;
    // A file sink destroyed before close_result_file (an error unwinding the
    // run) removes its temporary file and leaves the target untouched.
    ~TextSink();
};

TextSink console_sink();
TextSink memory_sink(std::string& out);

// Creates the result file `name` (relative to the current working directory):
// a temporary file beside it, with the permissions a newly created file gets.
// Throws OutputError naming the file and the system's reason.
TextSink open_result_file(const std::string& name);
// Flushes, closes and renames the temporary file over `name`; while the run's
// result set is open (result_set.hpp), the rename waits for the set's commit.
// On any failure the temporary file is removed, an existing `name` stays as it
// was, and OutputError is thrown. Does nothing to a sink that is not an open
// file.
void close_result_file(TextSink& sink);

// The two halves of close_result_file, for files written side by side and
// renamed in order: finish_result_file flushes the temporary file to the disk
// and closes it (the sink keeps it until commit_result_file renames it over
// `name`, or until the sink is destroyed, which removes it). Both fail as
// close_result_file does.
void finish_result_file(TextSink& sink);
void commit_result_file(TextSink& sink);

// Appends one record (the text without its line end) and CR LF. A failed write
// throws OutputError; on a file sink it first removes the temporary file.
void write_record(TextSink& sink, std::string_view text);
// Appends records formatted elsewhere (into a memory sink), line ends included;
// fails as write_record does.
void write_records_text(TextSink& sink, std::string_view text);

// Flushes standard output and reports a write error on it as
// OutputError("standard output: <reason>"). Does nothing to other sinks.
void finish_console(TextSink& console);

}  // namespace growth
