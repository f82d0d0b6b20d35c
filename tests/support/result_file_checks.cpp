/*
 * Runs a test body in a process of its own and checks how a writer of result files fails. The
 * body's text comes back through a pipe, its exit state through waitpid. For the failures, each
 * bad path is set up in a fresh temporary directory, and the error message and the directory's
 * entries are compared with what is expected.
 */
#include "result_file_checks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "common/text_sink.hpp"
#include "run_program.hpp"

namespace growth::testing {

ChildOutcome in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    // Text still buffered here would be copied into the child and could be printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(pipe_fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("unexpected exception: ") + error.what();
        }
        const ssize_t ignored = write(pipe_fds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    // While the parent also held this end, read would never see end of file.
    close(pipe_fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        outcome.report.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    // Waits only after draining the pipe: a child whose report overfills it blocks in write until
    // the parent reads.
    waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Exceptions of other types pass through to the caller.
std::string output_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const OutputError& error) {
        return error.what();
    }
    return "no error";
}

std::set<std::string> entries(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
    return names;
}

void expect_unwritable_paths(const std::string& name, const std::function<void(const std::string& path)>& write) {
    const struct {
        const char* what;
        std::string name;
        bool directory_in_place;
        int error;
    } cases[] = {{"missing folder", "missing/" + name, false, ENOENT},
                 {"folder in place of the file", name, true, EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file(c.name);
        if (c.directory_in_place) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        // Taken after mkdir, so the folder standing at the path belongs to the expected entries.
        const std::set<std::string> before = entries(dir.path);
        EXPECT_EQ(output_error_of([&] { write(path); }), path + ": " + std::strerror(c.error));
        EXPECT_EQ(entries(dir.path), before);
    }
}

}  // namespace growth::testing
