#include "common/text_sink.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/interrupted_run.hpp"
#include "common/result_set.hpp"

namespace growth {

namespace {

constexpr std::size_t file_buffer_size = std::size_t{1} << 16;
constexpr char line_end[] = "\r\n";

std::string reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

[[noreturn]] void fail(const std::string& name, int error) {
    throw OutputError(name + ": " + reason(error));
}

// Gives up an unfinished result file: closes the stream, removes the temporary
// file, leaves the target as it was.
void discard_file(TextSink& sink) {
    if (sink.stream != nullptr) std::fclose(sink.stream);
    if (!sink.temp_name.empty()) {
        ::unlink(sink.temp_name.c_str());
        forget_temporary_file(sink.temp_name);
    }
    sink.stream = nullptr;
    sink.temp_name.clear();
    sink.buffer.reset();
    sink.kind = TextSink::Kind::Closed;
}

void release(TextSink& sink) noexcept {
    if (sink.kind == TextSink::Kind::File) discard_file(sink);
}

void take(TextSink& to, TextSink& from) noexcept {
    to.kind = std::exchange(from.kind, TextSink::Kind::Closed);
    to.stream = std::exchange(from.stream, nullptr);
    to.memory = std::exchange(from.memory, nullptr);
    to.name = std::move(from.name);
    to.temp_name = std::move(from.temp_name);
    to.buffer = std::move(from.buffer);
    from.name.clear();
    from.temp_name.clear();
}

// The mode open(2) would give a new file: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A line-buffered stream may report a failed flush only through its error
// flag, so that is checked at once, while errno still holds the reason.
bool write_all(std::FILE* stream, std::string_view text, bool with_line_end) {
    errno = 0;
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           (!with_line_end || std::fwrite(line_end, 1, 2, stream) == 2) && std::ferror(stream) == 0;
}

}  // namespace

TextSink::TextSink(TextSink&& other) noexcept {
    take(*this, other);
}

TextSink& TextSink::operator=(TextSink&& other) noexcept {
    if (this != &other) {
        release(*this);
        take(*this, other);
    }
    return *this;
}

TextSink::~TextSink() {
    release(*this);
}

TextSink console_sink() {
    // Progress records reach a pipe or a terminal as they are written.
    std::setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
    TextSink sink;
    sink.kind = TextSink::Kind::Console;
    sink.stream = stdout;
    sink.name = "standard output";
    return sink;
}

TextSink memory_sink(std::string& out) {
    TextSink sink;
    sink.kind = TextSink::Kind::Memory;
    sink.memory = &out;
    sink.name = "memory";
    return sink;
}

TextSink open_result_file(const std::string& name) {
    // The temporary file lives beside the target so that the final rename
    // stays within one file system and replaces the target in one step.
    const std::size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string temp_name = directory + "." + base + ".XXXXXX";

    const int fd = make_noted_temporary_file(temp_name, O_CLOEXEC);
    if (fd < 0) fail(name, errno);

    TextSink sink;
    sink.kind = TextSink::Kind::File;
    sink.name = name;
    sink.temp_name = temp_name;
    // mkstemp creates the file private to its owner; a result file is an
    // ordinary file like any other the user creates.
    if (::fchmod(fd, new_file_mode()) != 0) {
        const int error = errno;
        ::close(fd);
        discard_file(sink);
        fail(name, error);
    }
    sink.stream = ::fdopen(fd, "wb");
    if (sink.stream == nullptr) {
        const int error = errno;
        ::close(fd);
        discard_file(sink);
        fail(name, error);
    }
    sink.buffer = std::make_unique<char[]>(file_buffer_size);
    std::setvbuf(sink.stream, sink.buffer.get(), _IOFBF, file_buffer_size);
    return sink;
}

void finish_result_file(TextSink& sink) {
    if (sink.kind != TextSink::Kind::File || sink.stream == nullptr) return;
    errno = 0;
    if (std::fflush(sink.stream) != 0 || std::ferror(sink.stream) != 0) {
        const int error = errno;
        discard_file(sink);
        fail(sink.name, error);
    }
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(::fileno(sink.stream)) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        discard_file(sink);
        fail(sink.name, error);
    }
    const int closed = std::fclose(sink.stream);
    sink.stream = nullptr;
    if (closed != 0) {
        const int error = errno;
        discard_file(sink);
        fail(sink.name, error);
    }
}

void commit_result_file(TextSink& sink) {
    if (sink.kind != TextSink::Kind::File) return;
    finish_result_file(sink);
    if (result_set_is_open()) {
        // The run renames it with the rest of its files at its end; until then
        // it is the set's to remove.
        keep_for_result_set(sink.temp_name, sink.name);
        sink.temp_name.clear();
        sink.buffer.reset();
        sink.kind = TextSink::Kind::Closed;
        return;
    }
    end_run_if_interrupted();
    if (std::rename(sink.temp_name.c_str(), sink.name.c_str()) != 0) {
        const int error = errno;
        discard_file(sink);
        fail(sink.name, error);
    }
    forget_temporary_file(sink.temp_name);
    sink.temp_name.clear();
    sink.buffer.reset();
    sink.kind = TextSink::Kind::Closed;
}

void close_result_file(TextSink& sink) {
    commit_result_file(sink);
}

namespace {

void append_text(TextSink& sink, std::string_view text, bool with_line_end) {
    switch (sink.kind) {
        case TextSink::Kind::Memory:
            sink.memory->append(text);
            if (with_line_end) sink.memory->append(line_end, 2);
            return;
        case TextSink::Kind::Console:
            if (!write_all(sink.stream, text, with_line_end)) fail(sink.name, errno);
            return;
        case TextSink::Kind::File:
            if (!write_all(sink.stream, text, with_line_end)) {
                const int error = errno;
                discard_file(sink);
                fail(sink.name, error);
            }
            return;
        case TextSink::Kind::Closed:
            throw OutputError((sink.name.empty() ? std::string("record") : sink.name) +
                              ": written after the file was closed");
    }
}

}  // namespace

void write_record(TextSink& sink, std::string_view text) {
    append_text(sink, text, true);
}

void write_records_text(TextSink& sink, std::string_view text) {
    append_text(sink, text, false);
}

void finish_console(TextSink& console) {
    if (console.kind != TextSink::Kind::Console) return;
    errno = 0;
    if (std::fflush(console.stream) != 0 || std::ferror(console.stream) != 0) fail(console.name, errno);
}

}  // namespace growth
