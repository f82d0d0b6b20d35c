/*
 * Reads a file block by block into one string and reports the first fault it meets, leaving the
 * text empty whenever there is one.
 */
#include "common/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace growth {

WholeFile read_whole_file(const std::filesystem::path& file, std::size_t max_bytes) {
    WholeFile read;
    std::error_code error;
    // The error-code overload returns false for a missing file instead of throwing, so fopen below
    // gets to supply the reason.
    if (std::filesystem::is_directory(file, error)) {
        read.fault = WholeFile::Fault::Folder;
        return read;
    }
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
        read.fault = WholeFile::Fault::CannotOpen;
        read.reason = std::strerror(errno);
        return read;
    }
    char buffer[1 << 14];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        read.text.append(buffer, got);
        // Tested after the append, so a file of exactly max_bytes is still accepted.
        if (read.text.size() > max_bytes) {
            read.fault = WholeFile::Fault::TooLarge;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells the two apart.
    if (read.fault == WholeFile::Fault::None && std::ferror(stream) != 0) read.fault = WholeFile::Fault::CannotRead;
    std::fclose(stream);
    if (read.fault != WholeFile::Fault::None) read.text.clear();
    return read;
}

}  // namespace growth
