// Destinations of records: the console (standard output), one result file, or
// a string (tests). Every record ends with CR LF.
//
// A result file is written to a temporary file in the same directory and only
// renamed over its target by close_result_file, after every record was written
// and the file was flushed and closed without error; a failed run therefore
// never destroys the results of an earlier one.
#pragma once

#include <cstdio>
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

// Creates the result file `name` in the current working directory.
TextSink open_result_file(const std::string& name);
// Flushes, closes and renames the temporary file over `name`.
void close_result_file(TextSink& sink);

// Appends one record (the text without its line end) and CR LF.
void write_record(TextSink& sink, std::string_view text);

// Flushes standard output and reports a write error on it as OutputError.
void finish_console(TextSink& console);

}  // namespace growth
