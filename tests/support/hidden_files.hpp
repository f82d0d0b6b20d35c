// The hidden files of a folder: what a run that writes its results through
// temporary files (".name.XXXXXX") would leave behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace growth::testing {

inline std::vector<std::string> hidden_files(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') names.push_back(name);
    }
    return names;
}

}  // namespace growth::testing
