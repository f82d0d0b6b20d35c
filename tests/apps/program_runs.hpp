// What the whole-program tests of calibrations share: a run with a deadline
// long enough for the sanitizer build, and the numbers of a result file.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace growth::testing {

inline ProgramRun run_with(const std::string& program, const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    options.timeout_seconds = 600;
    return run_program(program_path(program), dir.path, options);
}

// Every number of a text file, in file order.
inline std::vector<double> numbers_in(const std::string& path) {
    std::istringstream in(read_file(path));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

}  // namespace growth::testing
