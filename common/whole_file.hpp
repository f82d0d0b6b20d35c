// A small input file (a configuration, a chain) read whole before it is
// parsed: a folder, a file that cannot be opened or read, or one far larger
// than such a file can be is refused first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace growth {

struct WholeFile {
    enum class Fault { None, Folder, CannotOpen, CannotRead, TooLarge };
    Fault fault = Fault::None;
    std::string reason;  // the system's, for CannotOpen
    std::string text;
};

// The text of `file`, or why not; reading stops beyond max_bytes.
WholeFile read_whole_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace growth
