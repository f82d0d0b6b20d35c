// Result files go into the working directory: a test that builds them runs in
// a directory of its own for the lifetime of this guard.
#pragma once

#include <unistd.h>

#include <string>

namespace growth::testing {

class InDirectory {
public:
    explicit InDirectory(const std::string& path) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) previous_ = buffer;
        entered_ = !previous_.empty() && chdir(path.c_str()) == 0;
    }
    ~InDirectory() {
        if (entered_) (void)!chdir(previous_.c_str());
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    bool entered() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};

}  // namespace growth::testing
