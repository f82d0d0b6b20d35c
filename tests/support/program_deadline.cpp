#include "tests/support/program_deadline.hpp"

#include <filesystem>

namespace growth::testing {

int program_deadline_seconds(const std::string& executable) {
    // Usual times of one run, alone on the 15-core development machine: the
    // sanitizer build's programs at 200 points and the release build's at
    // 1000 take about the same, vfi_labor 33 and 41 s, vfi_nolabor 12 and 9 s,
    // egm_labor 2.5 and 4.5 s, egm_nolabor under a second. The deadlines are
    // some seven times that, and at least a minute, for a machine of 2 cores
    // that runs several tests at once; a run that loops then fails its test
    // within minutes instead of holding it until the ctest timeout.
    struct Deadline {
        const char* program;
        int seconds;
    };
    static constexpr Deadline deadlines[] = {
        {"vfi_labor", 300}, {"vfi_nolabor", 120}, {"egm_labor", 60}, {"egm_nolabor", 60}};
    const std::string name = std::filesystem::path(executable).filename().string();
    for (const Deadline& d : deadlines)
        if (name == d.program) return d.seconds;
    return 600;
}

}  // namespace growth::testing
