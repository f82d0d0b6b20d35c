// RecordLayout: a list of edit descriptors (Iw, Fw.d, Aw, nX, /), with repeat
// counts in front of descriptors and of parenthesised groups, e.g. "41F20.10"
// or "A17,1X,F8.2,1X,A20".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace growth {

struct FieldDescriptor {
    enum class Kind { Integer, Fixed, Text, Blanks, NewRecord };
    Kind kind;
    int width = 0;     // Iw, Fw.d, Aw (0 for A: the text's own length); n of nX
    int decimals = 0;  // Fw.d
};

struct RecordLayout {
    std::string notation;
    std::vector<FieldDescriptor> fields;  // repeat counts and groups expanded
};

// Throws std::invalid_argument on a malformed layout.
RecordLayout parse_layout(std::string_view notation);

// The layout of one table row per record: nz repetitions of `edit`
// ("F20.10"), so 41 at the baseline.
std::string row_layout(std::int32_t nz, const char* edit);

}  // namespace growth
