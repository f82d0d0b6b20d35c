// Runs a built program in a fresh temporary directory and reads what it left.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace growth::testing {

struct ProgramRun {
    int exit_status = -1;   // exit code, or 128 + signal
    std::string stdout_text;
    std::string stderr_text;
    bool timed_out = false;  // the deadline passed and the run was ended
};

struct RunOptions {
    std::vector<std::string> args;
    long file_size_limit = -1;     // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
    long address_space_limit = -1; // RLIMIT_AS in bytes, -1: none
    bool stdout_to_dev_full = false;
    // Run as an unprivileged user when the tests run as root, so that file
    // permissions apply to the program (root writes into read-only folders).
    bool drop_root = false;
    // Deadline of the run in seconds: when it passes, the program and
    // everything it started (its process group) are killed and the calling
    // test fails with a message that says so. 0: the program's own deadline,
    // a few times its usual time (program_deadline_seconds).
    int timeout_seconds = 0;
    // Environment variables set for the child (name, value), on top of the
    // test's own environment.
    std::vector<std::pair<std::string, std::string>> env = {};
};

// A temporary directory removed (with its content) on destruction.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Path of a program target: PROGRAM_DIR/<name>.
std::string program_path(const std::string& name);

// Runs `executable` with `directory` as its working directory. Its standard
// output and error are kept in anonymous memory files, so nothing but the
// directory itself is left on disk, even when the test is killed; a killed test
// takes the program down with it.
ProgramRun run_program(const std::string& executable, const std::string& directory, const RunOptions& options = {});

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Records of a text whose lines end with CR LF; `all_crlf` tells whether every
// line did (and the text ended with one).
struct Records {
    std::vector<std::string> lines;
    bool all_crlf = true;
};
Records split_records(const std::string& text);

}  // namespace growth::testing
