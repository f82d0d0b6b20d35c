// Helpers of the tests of result files: a body run in a forked child, the
// message of an OutputError, and what a directory holds.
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

}  // namespace growth::testing
