// Helpers of the tests of result files: a body run in a forked child, the
// message of an OutputError, what a directory holds, and the paths no file can
// be written to.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace growth::testing {

struct ChildOutcome {
    bool exited = false;
    int status = -1;
    std::string report;  // what the child wrote back
};

// Runs `body` in a forked child (so that limits, user changes and a redirected
// standard output stay there) and returns what it reported.
ChildOutcome in_child(const std::function<std::string()>& body);

// The message of the OutputError `action` throws, or "no error".
std::string output_error_of(const std::function<void()>& action);

// Names of the entries of `directory` (temporary files included).
std::set<std::string> entries(const std::string& directory);

// Calls `write` with a path in a missing folder and with a path where a folder
// stands: each must throw an OutputError "<path>: <system's reason>" and leave
// the folder as it was (no temporary file).
void expect_unwritable_paths(const std::string& name, const std::function<void(const std::string& path)>& write);

}  // namespace growth::testing
